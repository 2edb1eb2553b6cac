package zel.libvelk.render;

import static org.junit.jupiter.api.Assertions.assertFalse;
import static org.junit.jupiter.api.Assertions.assertTrue;

import java.nio.file.Files;
import java.nio.file.Path;
import org.junit.jupiter.params.ParameterizedTest;
import org.junit.jupiter.params.provider.CsvSource;
import zel.libvelk.scenehost.SceneHost;

/**
 * A scene host that reaches no display, in a child JVM: its DISPLAY names a display that no X
 * server serves, is empty, or is not set at all (where an X server on :0 must not be taken in
 * its place). Java gets the documented IllegalStateException naming DISPLAY, with a hint that a
 * package user can follow.
 */
class NoDisplayTest {
    /** A display number with no X server's socket or lock file. */
    private static String absentDisplay() {
        for (int n = 97; n < 1000; n++) {
            if (!Files.exists(Path.of("/tmp/.X11-unix/X" + n))
                    && !Files.exists(Path.of("/tmp/.X" + n + "-lock"))) {
                return ":" + n;
            }
        }
        throw new AssertionError("no free display number below 1000");
    }

    /**
     * @param how "absent" (a display no X server serves), "empty" or "unset"
     * @param says what the message must hold; ABSENT stands for the absent display's name
     */
    @ParameterizedTest(name = "DISPLAY {0}")
    @CsvSource(delimiter = '|', value = {
        "absent | DISPLAY=\"ABSENT\"",
        "empty  | DISPLAY is empty",
        "unset  | DISPLAY is not set",
    })
    void aHostThatReachesNoDisplayThrowsIllegalStateException(String how, String says)
            throws Exception {
        String display = absentDisplay();
        String outcome = NoDisplayChild.run(NoDisplayChild.jarOf(SceneHost.class), env -> {
            switch (how) {
                case "absent" -> env.put("DISPLAY", display);
                case "empty" -> env.put("DISPLAY", "");
                case "unset" -> env.remove("DISPLAY");
                default -> throw new AssertionError(how);
            }
        }, 1).get(0);
        assertTrue(outcome.startsWith("threw java.lang.IllegalStateException: "),
                "with DISPLAY " + how + ": " + outcome);
        String expected = says.replace("ABSENT", display);
        assertTrue(outcome.contains(expected), "the message says " + expected + ": " + outcome);
        // A user of the packages has no script of this project's: the hint says what to set.
        assertTrue(outcome.contains("set DISPLAY to"), "the hint says what to set: " + outcome);
        assertFalse(outcome.contains("scripts/"), "the hint names a script of the sources: " + outcome);
    }
}
