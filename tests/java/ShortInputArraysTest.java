import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertFalse;
import static org.junit.Assert.assertTrue;

import java.util.Arrays;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

// An array that an operation reads from is taken as it is: one element short
// of what the operation reads (or of the count the caller gives) fails with
// -1 and puts nothing on the wire, where zero padding would have sent a key,
// password or data the caller never meant. A key, PSC or password array one
// element longer fails in the same way: its first bytes are not the key
// meant. The same call with the array of the exact size does reach the
// reader, so each row pins that size.
public class ShortInputArraysTest {
    private final jholvex hf = new jholvex();
    private final julvane uhf = new julvane();

    private static final byte[] UID15693 = EmuControl.bytes("01000000000104e0");
    private static final byte[] EPC = EmuControl.bytes("e2000000000000000000aaaa");

    interface Call {
        int run(byte[] input);
    }

    static final class Row {
        final String what;
        final String reader;   // "hf" or "uhf": the frame log the call would reach
        final int shortLen;
        final int fullLen;
        final boolean exact;   // a key, PSC or password: a longer array fails too
        final Call call;

        Row(String what, String reader, int shortLen, int fullLen, boolean exact, Call call) {
            this.what = what;
            this.reader = reader;
            this.shortLen = shortLen;
            this.fullLen = fullLen;
            this.exact = exact;
            this.call = call;
        }

        Row(String what, String reader, int shortLen, int fullLen, Call call) {
            this(what, reader, shortLen, fullLen, false, call);
        }
    }

    private static Row hf(String what, int full, Call call) {
        return new Row(what, "hf", full - 1, full, call);
    }

    private static Row hfKey(String what, int full, Call call) {
        return new Row(what, "hf", full - 1, full, true, call);
    }

    private static Row uhf(String what, int full, Call call) {
        return new Row(what, "uhf", full - 1, full, call);
    }

    private static byte[] filled(int n) {
        byte[] a = new byte[n];
        Arrays.fill(a, (byte) 0x5A);
        return a;
    }

    private List<Row> rows() {
        byte[] key16 = filled(16);
        return Arrays.asList(
                // keys and passwords
                hfKey("Mifare key download", 6, a -> hf.RK_DownLoadKey(0, 1, a)),
                hfKey("Mifare authentication key", 6, a -> hf.RK_KeyAuthorization(0, (byte) 0x60, 4, a)),
                new Row("vetra new key of 8 bytes", "hf", 8, 16, true,
                        a -> hf.RK_Vetra_ChangeKey(0, key16, (byte) 0, a, (byte) 0, new byte[8])),
                hfKey("vetra old key", 16,
                        a -> hf.RK_Vetra_ChangeKey(0, a, (byte) 0, key16, (byte) 0, new byte[8])),
                hfKey("vetra SAM initial key", 16,
                        a -> hf.RK_Vetra_SamInitial(0, (byte) 1, (byte) 0, filled(6), a, (byte) 0)),
                hfKey("MIFARE Plus level-switch key", 16, a -> hf.RK_MFP_SwitchToLevel(0, 3, a)),
                hfKey("MIFARE Plus level 3 key", 16, a -> hf.RK_MFP_L3_Authorization(0, 0x60, 4, a)),
                hfKey("MIFARE Plus first AES key", 16, a -> hf.RK_MFP_Authorization_First(0, 0x4000, a)),
                hfKey("MIFARE Plus following AES key", 16, a -> hf.RK_MFP_Authorization_Follow(0, 0x4000, a)),
                hfKey("AT88RF020 key", 8, a -> hf.RK_AT88RF020_Check(0, a)),
                hfKey("SRIX4K key", 6, a -> hf.RK_SRIX4K_Check(0, a, new byte[193])),
                hfKey("SLE4442 PSC write", 3, a -> hf.RK_SLE_WritePSC(0, a)),
                hfKey("SLE4442 PSC verify", 3, a -> hf.RK_SLE_VerifyPSC(0, a, new byte[1])),
                hfKey("NTAG password", 4, a -> hf.RK_NTag_Password_Auth(0, a, new byte[2])),
                hf("ISO 15693 UID", 8,
                        a -> hf.RK_ISO15693_Write(0, (byte) 0x22, a, (byte) 3, (byte) 4, filled(4))),
                // block, page and lock data
                hf("Ultralight page (lock bytes)", 4, a -> hf.RK_UltraLightWrite(0, 2, a)),
                hf("NTAG page", 4, a -> hf.RK_NTag_Write(0, 4, a)),
                hf("AT88RF020 lock bytes", 4, a -> hf.RK_AT88RF020_Lock(0, a)),
                // a count larger than the array
                hf("Mifare block, LenData 16", 16, a -> hf.RK_WriteaBlock(0, 4, 16, a)),
                hf("ISO 15693 block, DataLen 4", 4,
                        a -> hf.RK_ISO15693_Write(0, (byte) 0x22, UID15693, (byte) 3, (byte) 4, a)),
                hf("MIFARE Plus write, two blocks", 32, a -> hf.RK_MFP_L3_Write(0, 4, 2, a)),
                hf("vetra user file, Count 10", 10, a -> hf.RK_Vetra_WriteUserFile(0, (byte) 1, 0, 10, a)),
                // EPC masks and tag data
                uhf("Gen 2 write, EPC mask", 12,
                        a -> uhf.RK_G2_Write(1, 12, a, (byte) 3, (byte) 0, 0, 4, filled(4))),
                uhf("Gen 2 kill, EPC mask", 12, a -> uhf.RK_G2_KillTag(1, 12, a, 0x87654321)),
                uhf("Gen 2 new EPC", 12, a -> uhf.RK_G2_WriteEPC(1, 12, a, 0)),
                uhf("Gen 2 write, G2DataLen 4", 4,
                        a -> uhf.RK_G2_Write(1, 12, EPC, (byte) 3, (byte) 0, 0, 4, a)));
    }

    @Before
    public void setUp() {
        hf.RK_USBHIDFree();
        uhf.RK_USBHIDFree();
        EmuControl.run("reset");
        EmuControl.run("reader add uhf 1");
        assertEquals(1, hf.RK_USBHIDInitial());
        assertEquals(1, uhf.RK_USBHIDInitial());
    }

    @After
    public void tearDown() {
        hf.RK_USBHIDFree();
        uhf.RK_USBHIDFree();
    }

    private static int frames(String reader) {
        return EmuControl.requests(reader, 0).size();
    }

    @Test
    public void shortInputFailsWithNothingSentAndTheExactSizeIsSent() {
        for (Row r : rows()) {
            EmuControl.run("log clear");
            assertEquals(r.what + ": short array", -1, r.call.run(filled(r.shortLen)));
            assertEquals(r.what + ": nothing to the HF reader", 0, frames("hf"));
            assertEquals(r.what + ": nothing to the UHF reader", 0, frames("uhf"));

            if (r.exact) {
                assertEquals(r.what + ": long array", -1, r.call.run(filled(r.fullLen + 1)));
                assertEquals(r.what + ": nothing to the HF reader", 0, frames("hf"));
            }

            r.call.run(filled(r.fullLen));
            assertTrue(r.what + ": the full array reaches the reader", frames(r.reader) > 0);
        }
    }

    @Test
    public void vetraNewKeyOfEightBytesLeavesTheCardKey() {
        EmuControl.run("place hf 0 vetra");
        assertEquals(1, hf.RK_Vetra_Request(0, new byte[8]));
        byte[] cardKey = EmuControl.bytes("ffffffffffffffffffffffffffffffff");
        byte[] newKey = EmuControl.bytes("00112233445566778899aabbccddeeff");
        assertEquals(-1, hf.RK_Vetra_ChangeKey(0, cardKey, (byte) 0, Arrays.copyOf(newKey, 8), (byte) 0,
                new byte[8]));
        assertEquals(EmuControl.hex(cardKey), EmuControl.run("get hf 0 0 key").get(0).toLowerCase());
        // The key's hex text is not the key: its 32 bytes are refused whole.
        byte[] text = "00112233445566778899AABBCCDDEEFF".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        EmuControl.run("log clear");
        assertEquals(-1, hf.RK_Vetra_ChangeKey(0, cardKey, (byte) 0, text, (byte) 0, new byte[8]));
        assertEquals(0, frames("hf"));
        assertEquals(EmuControl.hex(cardKey), EmuControl.run("get hf 0 0 key").get(0).toLowerCase());
        assertEquals(1, hf.RK_Vetra_ChangeKey(0, cardKey, (byte) 0, newKey, (byte) 0, new byte[8]));
        assertEquals(EmuControl.hex(newKey), EmuControl.run("get hf 0 0 key").get(0).toLowerCase());
    }

    // A key download of the key's 12-character text sends nothing; the 6-byte
    // key goes to the store and opens the card's sector.
    @Test
    public void keyDownloadTakesSixBytesOnly() {
        EmuControl.run("place hf 0 mifare1k");
        EmuControl.run("log clear");
        byte[] text = "FFFFFFFFFFFF".getBytes(java.nio.charset.StandardCharsets.US_ASCII);
        assertEquals(-1, hf.RK_DownLoadKey(0, 1, text));
        assertEquals(0, frames("hf"));
        assertEquals(1, hf.RK_DownLoadKey(0, 1, EmuControl.bytes("ffffffffffff")));
        assertEquals(1, frames("hf"));
        assertEquals(1, hf.RK_RequestCard(0, (byte) 0x52, new short[1]));
        byte[] len = new byte[1], uid = new byte[193];
        assertEquals(1, hf.RK_AntiCollide(0, len, uid));
        assertEquals(1, hf.RK_CardSelect(0, len[0], uid));
        assertEquals(1, hf.RK_KeyDown_Authorization(0, (byte) 0x60, 4, (byte) 1));
    }

    @Test
    public void desRefusesAShortKeyOrBlockAndLeavesTheOutput() {
        byte[] out = filled(8);
        assertEquals(-1, hf.DES3((byte) 0, filled(8), filled(8), out));
        assertEquals(-1, hf.DES((byte) 0, filled(8), filled(7), out));
        assertEquals(-1, uhf.DES3_CBC((byte) 0, filled(16), filled(8), out, filled(7)));
        assertArrayEquals(filled(8), out);
        assertEquals(1, uhf.DES3_CBC((byte) 0, filled(16), filled(8), out, filled(8)));
        assertFalse(Arrays.equals(filled(8), out));
    }
}
