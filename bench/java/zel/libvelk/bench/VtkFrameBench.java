package zel.libvelk.bench;

import java.io.IOException;
import java.util.Locale;
import vtk.vtkActor;
import vtk.vtkCellArray;
import vtk.vtkFloatArray;
import vtk.vtkNativeLibrary;
import vtk.vtkPoints;
import vtk.vtkPolyData;
import vtk.vtkPolyDataMapper;
import vtk.vtkRenderWindow;
import vtk.vtkRenderer;
import vtk.vtkTypeInt32Array;
import vtk.vtkUnsignedCharArray;

/**
 * VTK's side of FrameAfterChangeBench, for the same clouds in a JVM of its own: a coloured cloud
 * drawn by VTK 9 (one vertex cell a point, 512x512 offscreen window), its steady frame against
 * the frame after moving 1% of its points (one run, marked Modified), and the resident set it
 * adds once filled and once drawn, per point. Prints the figures; it asserts nothing. The same
 * system properties as FrameAfterChangeBench.
 */
public final class VtkFrameBench {
    private static final int ROUNDS = Integer.getInteger("bench.rounds", 5);

    private VtkFrameBench() {}

    record Scene(vtkPolyData data, vtkFloatArray coords, vtkRenderWindow window) {}

    public static void main(String[] args) throws IOException {
        vtkNativeLibrary.LoadAllNativeLibraries();
        System.out.printf(Locale.ROOT, "vtk frame after change: 512x512 offscreen, %d rounds; VTK %s%n",
                ROUNDS, new vtk.vtkVersion().GetVTKVersion());
        // Memory first, every scene kept until the last, as in FrameAfterChangeBench.
        java.util.List<Scene> kept = new java.util.ArrayList<>();
        for (String s : System.getProperty("bench.memorySizes", "10000,100000,1000000,10000000")
                .split(",")) {
            kept.add(memory(Integer.parseInt(s.trim())));
        }
        for (Scene s : kept) s.window().Finalize();
        for (String s : System.getProperty("bench.frameSizes", "1000000,10000000").split(",")) {
            frames(Integer.parseInt(s.trim()));
        }
    }

    private static Scene scene(float[] xyz, byte[] rgba) {
        int n = xyz.length / 3;
        vtkFloatArray coords = VtkBench.coordinates(xyz);
        vtkPoints points = new vtkPoints();
        points.SetData(coords);
        vtkUnsignedCharArray colours = VtkBench.packedColours(rgba);
        int[] cells = new int[n];
        for (int i = 0; i < n; i++) cells[i] = i;
        vtkTypeInt32Array ids = new vtkTypeInt32Array();
        ids.SetJavaArray(cells);
        vtkCellArray verts = new vtkCellArray();
        verts.SetData(1, ids); // one vertex cell a point
        vtkPolyData data = new vtkPolyData();
        data.SetPoints(points);
        data.SetVerts(verts);
        data.GetPointData().SetScalars(colours);
        vtkPolyDataMapper mapper = new vtkPolyDataMapper();
        mapper.SetInputData(data);
        vtkActor actor = new vtkActor();
        actor.SetMapper(mapper);
        vtkRenderer renderer = new vtkRenderer();
        renderer.AddActor(actor);
        vtkRenderWindow window = new vtkRenderWindow();
        window.SetOffScreenRendering(1);
        window.SetSize(512, 512);
        window.AddRenderer(renderer);
        renderer.ResetCamera();
        return new Scene(data, coords, window);
    }

    private static void frames(int n) {
        float[] xyz = Stats.spiral(n, 0);
        byte[] rgba = Stats.packedColours(n);
        int first = n / 2, count = n / 100;
        float[] kept = Stats.run(xyz, first, count, 1f);
        float[] moved = Stats.run(xyz, first, count, 0.9f);
        Scene s = scene(xyz, rgba);
        s.window().Render();
        s.window().Render();
        double[] steady = new double[ROUNDS], after = new double[ROUNDS];
        for (int r = 0; r < ROUNDS; r++) {
            long t0 = System.nanoTime();
            s.window().Render();
            steady[r] = (System.nanoTime() - t0) * 1e-6;
            float[] to = (r & 1) == 0 ? moved : kept;
            for (int i = 0; i < count; i++) {
                s.coords().SetTuple3(first + i, to[3 * i], to[3 * i + 1], to[3 * i + 2]);
            }
            s.coords().Modified();
            s.data().GetPoints().Modified();
            t0 = System.nanoTime();
            s.window().Render();
            after[r] = (System.nanoTime() - t0) * 1e-6;
        }
        s.window().Finalize();
        System.out.println(Stats.row("vtk", "coloured cloud of " + n + ": steady frame",
                String.format(Locale.ROOT, "%.1f ms", Stats.median(steady)), Stats.spread(steady, "%.1f"),
                "", "", ""));
        System.out.println(Stats.row("vtk", "coloured cloud of " + n + ": frame after 1% moved",
                String.format(Locale.ROOT, "%.1f ms", Stats.median(after)), Stats.spread(after, "%.1f"),
                String.format(Locale.ROOT, "%.1f ms steady", Stats.median(steady)),
                String.format(Locale.ROOT, "%.2fx (%s)", Stats.median(Stats.quotients(after, steady)),
                        Stats.spread(Stats.quotients(after, steady), "%.2f")), ""));
    }

    private static Scene memory(int n) throws IOException {
        float[] xyz = Stats.spiral(n, 0);
        byte[] rgba = Stats.packedColours(n);
        long before = Stats.residentBytes();
        Scene s = scene(xyz, rgba);
        long filled = Stats.residentBytes();
        s.window().Render();
        s.window().Render();
        long drawn = Stats.residentBytes();
        System.out.println(Stats.row("vtk", "coloured cloud of " + n + ", filled",
                String.format(Locale.ROOT, "%.1f B/pt", (filled - before) / (double) n), "", "", "", ""));
        System.out.println(Stats.row("vtk", "coloured cloud of " + n + ", drawn",
                String.format(Locale.ROOT, "%.1f B/pt", (drawn - before) / (double) n), "", "", "", ""));
        return s;
    }
}
