package zel.libvelk.readers;

import java.io.IOException;
import java.io.InterruptedIOException;
import java.nio.ByteBuffer;
import java.nio.ByteOrder;
import java.nio.charset.Charset;
import java.nio.file.Path;
import java.util.Objects;
import zel.libvelk.features.PointCloud3D;

/**
 * Reads point clouds from files into a {@link PointCloud3D}, and writes them back.
 *
 * <p>{@link #read} takes PLY (ASCII, binary little endian and binary big endian), PCD (ASCII,
 * binary and binary_compressed) and text files of one point a line ({@code x y z}, {@code x y z r
 * g b} or {@code x y z r g b a}, separated by spaces, tabs or commas; lines starting with {@code
 * #} or {@code //} and blank lines are skipped), telling them apart by the first line ({@code
 * ply}, {@code # .PCD}, {@code VERSION} or {@code FIELDS}; any other file is text). It keeps each
 * point's position and, when the file has them, its colour: PLY's {@code red green blue [alpha]}
 * (integers 0 to 255, floating point 0 to 1), PCD's packed {@code rgb} or {@code rgba} field, and
 * a text file's colour columns (0 to 255, or 0 to 1 when any colour value of the file is written
 * with a decimal point or an exponent). Points of a file without colours take the cloud's own
 * colour, which {@link PointCloud3D#setColor} changes. Everything else is ignored: normals,
 * intensities, labels, curvature, faces and other elements, comments, PCD's viewpoint and the
 * organisation of its points in rows.
 *
 * <p>A file that cannot be read, or is not a whole cloud file (truncated, a header that does not
 * match its data, counts past the file's end, a FIFO, a directory, a missing file) gives an
 * {@link IOException} whose message names the file and the fault; no cloud is made then.
 */
public final class PointCloudFiles {
    /** The most points that one copy into a cloud carries. */
    private static final int SLICE = 1 << 22;

    private static final Charset FILE_NAMES =
            Charset.forName(System.getProperty("sun.jnu.encoding", Charset.defaultCharset().name()));

    static {
        NativeLibrary.load();
    }

    private PointCloudFiles() {}

    /** The layouts that {@link #write} writes; {@link #read} reads every one of them. */
    public enum Format {
        /** PLY, one vertex a line. */
        PLY_ASCII(0),
        /** PLY, binary little endian: floats x, y, z and bytes red, green, blue, alpha. */
        PLY_BINARY(1),
        /** PLY, binary big endian, as {@link #PLY_BINARY} otherwise. */
        PLY_BINARY_BIG_ENDIAN(2),
        /** PCD, one point a line. */
        PCD_ASCII(3),
        /** PCD, binary: floats x, y, z and the packed field rgba. */
        PCD_BINARY(4),
        /** Text, {@code x y z r g b} a line, and alpha after when any point is not opaque. */
        TEXT(5);

        final int nativeValue;

        Format(int nativeValue) {
            this.nativeValue = nativeValue;
        }
    }

    /** Told how a read goes on, after each megabyte or so of the file and at its end. */
    @FunctionalInterface
    public interface ProgressListener {
        /**
         * Reports the bytes read so far.
         *
         * @param bytesRead the bytes of the file read so far
         * @param bytesTotal the file's size
         * @return true to go on, false to stop the read, which then throws {@link
         *     InterruptedIOException}; an exception thrown here stops the read too and reaches the
         *     caller of {@link #read}
         */
        boolean progress(long bytesRead, long bytesTotal);
    }

    /**
     * Reads a cloud from a file, as the class description says.
     *
     * @param file the file to read
     * @return a new cloud holding the file's points, in the file's order
     * @throws IOException if the file cannot be read or is not a whole cloud file
     */
    public static PointCloud3D read(Path file) throws IOException {
        return read(file, null);
    }

    /**
     * Reads a cloud from a file, telling a listener how the read goes on.
     *
     * @param file the file to read
     * @param listener told of the progress and able to stop the read, or null
     * @return a new cloud holding the file's points, in the file's order
     * @throws InterruptedIOException if the listener stopped the read
     * @throws IOException if the file cannot be read or is not a whole cloud file
     */
    public static PointCloud3D read(Path file, ProgressListener listener) throws IOException {
        Objects.requireNonNull(file, "file");
        long data;
        try {
            data = native_read(name(file), listener);
        } catch (InterruptedIOException e) {
            throw new InterruptedIOException(file + ": " + e.getMessage());
        } catch (IOException e) {
            throw new IOException(file + ": " + e.getMessage());
        }
        try {
            long size = native_size(data);
            if (size > Integer.MAX_VALUE) {
                throw new IOException(file + ": " + size + " points, more than a cloud holds in Java ("
                        + Integer.MAX_VALUE + ")");
            }
            int n = (int) size;
            boolean colors = native_hasColors(data);
            PointCloud3D cloud = new PointCloud3D();
            try {
                for (int first = 0; first < n; first += SLICE) {
                    int count = Math.min(SLICE, n - first);
                    var xyz = native_positions(data, first, count).order(ByteOrder.nativeOrder()).asFloatBuffer();
                    if (first == 0 && colors) {
                        cloud.setPoints(xyz, native_colors(data, first, count));
                    } else if (first == 0) {
                        cloud.setPoints(xyz);
                    } else if (colors) {
                        cloud.addPoints(xyz, native_colors(data, first, count));
                    } else {
                        cloud.addPoints(xyz);
                    }
                }
                return cloud;
            } catch (RuntimeException | Error e) {
                cloud.close();
                throw e;
            }
        } finally {
            native_free(data);
        }
    }

    /**
     * Writes the points of a cloud and their colours to a file. The file appears whole or not at
     * all: it is written beside its place under a temporary name, then renamed.
     *
     * @param cloud the cloud to write
     * @param file the file to write, replaced when it exists
     * @param format the layout to write
     * @throws IOException if the file cannot be written
     * @throws IllegalStateException if the cloud is closed
     */
    public static void write(PointCloud3D cloud, Path file, Format format) throws IOException {
        Objects.requireNonNull(cloud, "cloud");
        Objects.requireNonNull(file, "file");
        Objects.requireNonNull(format, "format");
        int n = cloud.getNumPoints();
        long data = native_allocate(n);
        try {
            for (int first = 0; first < n; first += SLICE) {
                int count = Math.min(SLICE, n - first);
                cloud.getPoints(first, native_positions(data, first, count).order(ByteOrder.nativeOrder())
                        .asFloatBuffer());
                cloud.getPointColors(first, native_colors(data, first, count));
            }
            try {
                native_write(data, name(file), format.nativeValue);
            } catch (IOException e) {
                throw new IOException(file + ": " + e.getMessage());
            }
        } finally {
            native_free(data);
        }
    }

    private static byte[] name(Path file) {
        return file.toString().getBytes(FILE_NAMES);
    }

    private static native long native_read(byte[] path, ProgressListener listener) throws IOException;

    private static native long native_allocate(int count);

    private static native long native_size(long data);

    private static native boolean native_hasColors(long data);

    private static native ByteBuffer native_positions(long data, int first, int count);

    private static native ByteBuffer native_colors(long data, int first, int count);

    private static native void native_write(long data, byte[] path, int format) throws IOException;

    private static native void native_free(long data);
}
