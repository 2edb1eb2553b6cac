package zel.libvelk.viewer;

import static org.junit.jupiter.api.Assertions.assertEquals;
import static org.junit.jupiter.api.Assertions.assertNotNull;
import static org.junit.jupiter.api.Assertions.assertSame;
import static zel.libvelk.viewer.SceneViewTest.H;
import static zel.libvelk.viewer.SceneViewTest.W;
import static zel.libvelk.viewer.SceneViewTest.squares;
import static zel.libvelk.viewer.SceneViewTest.viewThreads;
import static zel.libvelk.viewer.SceneViewTest.wholeRow;
import static zel.libvelk.viewer.WindowSearch.await;
import static zel.libvelk.viewer.WindowSearch.awaitShown;
import static zel.libvelk.viewer.WindowSearch.run;

import java.awt.image.BufferedImage;
import java.util.List;
import java.util.concurrent.BlockingQueue;
import java.util.concurrent.CountDownLatch;
import java.util.concurrent.LinkedBlockingQueue;
import java.util.concurrent.TimeUnit;
import javafx.application.Platform;
import javafx.scene.Scene;
import javafx.scene.layout.StackPane;
import javafx.stage.Stage;
import org.junit.jupiter.api.AfterAll;
import org.junit.jupiter.api.BeforeAll;
import org.junit.jupiter.api.Test;
import zel.libvelk.features.PointSet3D;
import zel.libvelk.scenehost.SceneHost;
import zel.libvelk.scenehost.SceneNode;

/**
 * The JavaFX node in a real X server, driven by real input events (xdotool), read back as the X
 * server shows its stage: a click names the point under it, a left drag turns the row of points
 * about its middle, a resize draws at the new size, and a hidden stage leaves no render thread.
 */
class SceneNodeTest {
    private static final long TIMEOUT_SECONDS = 90;

    @BeforeAll
    static void startJavaFx() throws Exception {
        CountDownLatch started = new CountDownLatch(1);
        Platform.startup(started::countDown);
        Platform.setImplicitExit(false);
        started.await();
    }

    @AfterAll
    static void endJavaFx() {
        Platform.exit();
    }

    /** Runs body on the JavaFX application thread and waits for it. */
    private static void onFx(Runnable body) throws Exception {
        CountDownLatch done = new CountDownLatch(1);
        Platform.runLater(() -> {
            try {
                body.run();
            } finally {
                done.countDown();
            }
        });
        done.await();
    }

    @Test
    void aClickPicksADragTurnsAResizeRedrawsAndAHiddenStageEnds() throws Exception {
        String title = "velk-node-test-" + ProcessHandle.current().pid();
        try (SceneHost host = new SceneHost(W, H); PointSet3D row = new PointSet3D()) {
            row.addPoints(new float[] {-2f, 0f, 0f, 0f, 0f, 0f, 2f, 0f, 0f}, 0, 9);
            row.setColor(1, 0, 0, 1);
            row.setPointSize(9);
            host.add(row);
            BlockingQueue<SceneHost.Pick> picks = new LinkedBlockingQueue<>();
            host.setPickListener(picks::add);
            SceneNode node = new SceneNode(host);
            Stage[] stage = new Stage[1];
            onFx(() -> {
                stage[0] = new Stage();
                stage[0].setTitle(title);
                stage[0].setScene(new Scene(new StackPane(node)));
                stage[0].setX(0);
                stage[0].setY(0);
                stage[0].show();
            });
            try {
                String id = WindowSearch.first(TIMEOUT_SECONDS, "--name", "^" + title + "$");
                BufferedImage framed = awaitShown(id, SceneViewTest::wholeRow, "the row framed");
                List<double[]> before = squares(framed);

                SceneViewTest.clickNamesPoint2(id, before, picks, row);
                SceneViewTest.dragTurns(id, before);

                onFx(() -> {
                    stage[0].setWidth(400);
                    stage[0].setHeight(300);
                });
                await(() -> host.width() == (int) Math.round(node.getWidth())
                                && host.height() == (int) Math.round(node.getHeight())
                                && node.getWidth() > W,
                        "the host to draw at the node's new size");
                awaitShown(id, image -> image.getWidth() > W && squares(image).size() == 3
                                && squares(image).stream().allMatch(q -> q[2] == 81),
                        "the row drawn at the new size, its squares 9 x 9 pixels");
            } finally {
                onFx(() -> stage[0].hide());
            }
            node.awaitClosed();
            await(() -> viewThreads() == 0, "the render thread to end");
        }
    }
}
