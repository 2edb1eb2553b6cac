package zel.libvelk.features;

import java.io.ByteArrayOutputStream;
import java.io.DataOutputStream;
import java.io.IOException;

/** What a label should hold for a Java string: its bytes in the JVM's modified UTF-8. */
final class ModifiedUtf8 {
    private ModifiedUtf8() {}

    /** The bytes, unsigned, as the JDK's DataOutput writes them (without the length prefix). */
    static int[] of(String s) throws IOException {
        ByteArrayOutputStream out = new ByteArrayOutputStream();
        new DataOutputStream(out).writeUTF(s);
        byte[] bytes = out.toByteArray();
        int[] unsigned = new int[bytes.length - 2];
        for (int i = 2; i < bytes.length; i++) unsigned[i - 2] = bytes[i] & 0xFF;
        return unsigned;
    }
}
