import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;

import java.nio.charset.StandardCharsets;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

// The NDEF natives on the binding's own holder, and a family operation whose
// output reaches the Java array also when it fails.
public class JholvexFamiliesTest {
    private final jholvex hf = new jholvex();

    @Before
    public void setUp() {
        hf.RK_NDEF_Free();
        hf.RK_USBHIDFree();
        EmuControl.run("reset");
        assertEquals(1, hf.RK_USBHIDInitial());
    }

    @After
    public void tearDown() {
        hf.RK_NDEF_Free();
        hf.RK_USBHIDFree();
    }

    @Test
    public void ndefNativesNeedAHolder() {
        byte[] key = EmuControl.bytes("a0a1a2a3a4a5");
        byte[] text = "hi".getBytes(StandardCharsets.UTF_8);
        assertEquals(-1, hf.RK_NDEF_SetKey(key));
        assertEquals(-1, hf.RK_NDEF_AddRecord((byte) 0, 2, text));
        assertEquals(-1, hf.RK_NDEF_GetRecord(0, new byte[1], new int[1], new byte[254]));
        assertEquals(-1, hf.RK_NDEF_ClearRecords());
        assertEquals(-1, hf.RK_NDEF_Save(0));
        assertEquals(-1, hf.RK_NDEF_Read(0));
        assertEquals(1, hf.RK_NDEF_Free());
        assertEquals(1, hf.RK_NDEF_Initial());
        assertEquals(0, hf.RK_NDEF_Initial());   // the holder and its records stay
        // The key later written into the sector trailers: exactly 6 bytes.
        assertEquals(-1, hf.RK_NDEF_SetKey(EmuControl.bytes("a0a1a2a3a4a5a6")));
        assertEquals(1, hf.RK_NDEF_SetKey(key));
    }

    @Test
    public void recordsRoundTripThroughATag() {
        EmuControl.run("place hf 0 ntag213");
        assertEquals(1, hf.RK_NDEF_Initial());
        byte[] text = "hello".getBytes(StandardCharsets.UTF_8);
        assertEquals(1, hf.RK_NDEF_AddRecord((byte) 0, text.length, text));
        byte[] url = "example.com".getBytes(StandardCharsets.UTF_8);
        assertEquals(2, hf.RK_NDEF_AddRecord((byte) 3, url.length, url));
        assertEquals(1, hf.RK_NDEF_Save(0));

        // A fresh holder reads the message back from the tag.
        assertEquals(1, hf.RK_NDEF_Free());
        assertEquals(1, hf.RK_NDEF_Initial());
        assertEquals(2, hf.RK_NDEF_Read(0));
        byte[] uri = {-1};
        int[] len = {-1};
        byte[] s = new byte[254];
        assertEquals(1, hf.RK_NDEF_GetRecord(1, uri, len, s));
        assertEquals(3, uri[0]);
        assertEquals("example.com", new String(s, 0, len[0], StandardCharsets.UTF_8));
        assertEquals(1, hf.RK_NDEF_GetRecord(0, uri, len, s));
        assertEquals(0, uri[0]);
        assertTrue(new String(s, 0, len[0], StandardCharsets.UTF_8).endsWith("hello"));
        assertEquals(0, hf.RK_NDEF_GetRecord(2, uri, len, s));

        assertEquals(1, hf.RK_NDEF_ClearRecords());
        assertEquals(0, hf.RK_NDEF_GetRecord(0, uri, len, s));
    }

    @Test
    public void passwordAuthHandsBackThePackEvenWhenItFails() {
        EmuControl.run("place hf 0 ntag213 pwd=11223344 pack=ABCD");
        short[] type = {0};
        assertEquals(1, hf.RK_RequestCard(0, (byte) 0x52, type));
        byte[] mem = new byte[1];
        byte[] len = new byte[1];
        byte[] uid = new byte[16];
        assertEquals(7, hf.RK_AntiCollideAndSelect(0, (byte) 0, mem, len, uid));
        byte[] pack = new byte[2];
        assertEquals(-1, hf.RK_NTag_Password_Auth(0, EmuControl.bytes("11223344"), pack));
        assertEquals("abcd", EmuControl.hex(pack));
    }
}
