// Reads block 4 of a Mifare Classic card through the Java binding: open the
// reader, find and select the card, authenticate with key A, read, close.
// Needs libholvex.so on java.library.path.
public class MifareRead {
    // Address 0: whatever reader is attached answers to it.
    private static final int ANY_READER = 0;
    private static final byte ALL_CARDS = 0x52;   // 0x26 finds idle cards only
    private static final byte KEY_A = 0x60;       // 0x61 for key B
    private static final int BLOCK = 4;

    private static void check(jholvex reader, String step, int result) {
        if (result == 1)
            return;
        // -1: nothing answered (no reader, or no reply); -3: the reader
        // refused the card command (no card, wrong key, ...).
        System.err.println(step + " failed: " + result);
        reader.RK_USBHIDFree();
        System.exit(1);
    }

    public static void main(String[] args) {
        jholvex reader = new jholvex();
        int rc = reader.RK_USBHIDInitial();
        if (rc != 1) {
            System.err.println("no reader: " + rc);
            System.exit(1);
        }
        check(reader, "request", reader.RK_RequestCard(ANY_READER, ALL_CARDS, new short[1]));
        byte[] uidLength = new byte[1];
        byte[] uid = new byte[193];   // a reply's data; the UID is 4, 7 or 10 bytes
        check(reader, "anticollision", reader.RK_AntiCollide(ANY_READER, uidLength, uid));
        check(reader, "select", reader.RK_CardSelect(ANY_READER, uidLength[0], uid));
        byte[] transportKey = {(byte) 0xFF, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF, (byte) 0xFF};
        check(reader, "authentication", reader.RK_KeyAuthorization(ANY_READER, KEY_A, BLOCK, transportKey));
        byte[] block = new byte[16];
        check(reader, "read", reader.RK_ReadaBlock(ANY_READER, BLOCK, block.length, block));

        StringBuilder out = new StringBuilder("card");
        for (int i = 0; i < uidLength[0]; i++)
            out.append(String.format(" %02X", uid[i]));
        out.append("\nblock ").append(BLOCK).append(':');
        for (byte b : block)
            out.append(String.format(" %02X", b));
        out.append("\ntext: ");
        for (byte b : block)
            out.append(b >= 0x20 && b < 0x7F ? (char) b : '.');
        System.out.println(out);
        reader.RK_USBHIDFree();
    }
}
