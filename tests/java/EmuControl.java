import java.io.IOException;
import java.net.StandardProtocolFamily;
import java.net.UnixDomainSocketAddress;
import java.nio.ByteBuffer;
import java.nio.channels.SocketChannel;
import java.nio.charset.StandardCharsets;
import java.util.ArrayList;
import java.util.List;

// Client of the fake libusb's control channel (FAKEUSB_CONTROL): the emulated
// readers live inside this JVM, in the libusb the libraries loaded.
final class EmuControl {
    private EmuControl() {}

    // Runs one command; returns the answer lines before "ok", fails on "error".
    static List<String> run(String command) {
        String path = System.getenv("FAKEUSB_CONTROL");
        if (path == null)
            throw new IllegalStateException("FAKEUSB_CONTROL is not set");
        try (SocketChannel ch = SocketChannel.open(StandardProtocolFamily.UNIX)) {
            ch.connect(UnixDomainSocketAddress.of(path));
            ch.write(ByteBuffer.wrap((command + "\n").getBytes(StandardCharsets.UTF_8)));
            StringBuilder text = new StringBuilder();
            List<String> lines = new ArrayList<>();
            ByteBuffer buf = ByteBuffer.allocate(4096);
            while (true) {
                int nl;
                while ((nl = text.indexOf("\n")) >= 0) {
                    String line = text.substring(0, nl);
                    text.delete(0, nl + 1);
                    if (line.equals("ok"))
                        return lines;
                    if (line.startsWith("error"))
                        throw new IllegalStateException(command + ": " + line);
                    lines.add(line);
                }
                buf.clear();
                if (ch.read(buf) < 0)
                    throw new IllegalStateException(command + ": channel closed");
                buf.flip();
                text.append(StandardCharsets.UTF_8.decode(buf));
            }
        } catch (IOException e) {
            throw new IllegalStateException(command + ": " + e);
        }
    }

    // Request frames a reader received since the last "log clear", lower-case hex.
    static List<String> requests(String kind, int index) {
        List<String> out = new ArrayList<>();
        for (String line : run("log " + kind + " " + index))
            if (line.startsWith("> "))
                out.add(line.substring(2).trim().toLowerCase());
        return out;
    }

    static List<String> replies(String kind, int index) {
        List<String> out = new ArrayList<>();
        for (String line : run("log " + kind + " " + index))
            if (line.startsWith("<"))
                out.add(line.substring(1).trim().toLowerCase());
        return out;
    }

    static String hex(byte[] b, int from, int to) {
        StringBuilder s = new StringBuilder();
        for (int i = from; i < to; i++)
            s.append(String.format("%02x", b[i] & 0xFF));
        return s.toString();
    }

    static String hex(byte[] b) {
        return hex(b, 0, b.length);
    }

    static byte[] bytes(String hex) {
        byte[] out = new byte[hex.length() / 2];
        for (int i = 0; i < out.length; i++)
            out[i] = (byte) Integer.parseInt(hex.substring(2 * i, 2 * i + 2), 16);
        return out;
    }
}
