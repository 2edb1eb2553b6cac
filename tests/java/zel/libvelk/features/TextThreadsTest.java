package zel.libvelk.features;

import static org.junit.jupiter.api.Assertions.assertArrayEquals;
import static org.junit.jupiter.api.Assertions.assertEquals;

import java.util.ArrayList;
import java.util.List;
import java.util.concurrent.CyclicBarrier;
import java.util.concurrent.ExecutorService;
import java.util.concurrent.Executors;
import java.util.concurrent.Future;
import java.util.concurrent.TimeUnit;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.probe.SceneProbe;
import zel.libvelk.features.probe.TextProbe;

/**
 * Labels made, changed and closed on several threads at once. osgText shares fonts, glyph
 * textures and state sets between labels without locks; the label serialises its calls into
 * osgText, so this must neither crash the JVM nor mix one thread's label up with another's.
 */
class TextThreadsTest {
    private static final int THREADS = 8;
    private static final int ROUNDS = 40;
    private static final int LABELS = 12;
    private static final String[] FONTS = {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", "DejaVuSans.ttf", "DejaVuSans"};

    @Test
    void labelsOnEightThreadsAtOnce() throws Exception {
        ExecutorService pool = Executors.newFixedThreadPool(THREADS);
        CyclicBarrier start = new CyclicBarrier(THREADS);
        try {
            List<Future<Integer>> workers = new ArrayList<>();
            for (int w = 0; w < THREADS; w++) {
                int worker = w;
                workers.add(pool.submit(() -> work(worker, start)));
            }
            for (int w = 0; w < THREADS; w++) {
                assertEquals(ROUNDS * LABELS, workers.get(w).get(240, TimeUnit.SECONDS).intValue(),
                        "labels worker " + w + " made, checked and closed");
            }
        } finally {
            pool.shutdownNow();
        }
    }

    private static int work(int worker, CyclicBarrier start) throws Exception {
        int done = 0;
        for (int round = 0; round < ROUNDS; round++) {
            start.await(60, TimeUnit.SECONDS);
            List<Text> labels = new ArrayList<>();
            List<Long> watches = new ArrayList<>();
            for (int i = 0; i < LABELS; i++) {
                Text t = new Text();
                labels.add(t);
                watches.add(SceneProbe.watch(t.handle()));
                t.setText("w" + worker + " r" + round + " \u00e9");
                t.setFont(FONTS[(worker + round + i) % FONTS.length]);
                t.setCharacterSize(0.5f + i);
                t.setBackdropType(Text.BackdropType.OUTLINE);
                t.setBackdropOffset(0.05f, 0.05f);
                t.setBackdropColor(0, 0, 0, 1);
                t.setColor(1, worker / (float) THREADS, 0, 1);
                t.setAlignment(Text.AlignmentType.values()[i % Text.AlignmentType.values().length]);
                t.setAxisAlignment(i % 2 == 0 ? Text.AxisAlignment.SCREEN : Text.AxisAlignment.XY_PLANE);
                t.setLayout(Text.Layout.values()[(round + i) % Text.Layout.values().length]);
                t.setMaximumWidth(i % 3 == 0 ? 0 : 4);
                t.setText("label " + worker + "/" + round + "/" + i + " \u00e9 \ud834\udd1e");
                t.setCharacterSize(1 + (worker + i) % 4);
            }
            for (int i = 0; i < LABELS; i++) {
                Text t = labels.get(i);
                String expected = "label " + worker + "/" + round + "/" + i + " \u00e9 \ud834\udd1e";
                assertArrayEquals(expected.codePoints().toArray(), TextProbe.codePoints(t.handle()),
                        "text of worker " + worker + " round " + round + " label " + i);
                t.close();
                assertEquals(1, SceneProbe.deaths(watches.get(i)),
                        "destructions of worker " + worker + " round " + round + " label " + i);
                SceneProbe.unwatch(watches.get(i));
                done++;
            }
        }
        return done;
    }

}
