import static org.junit.Assert.assertArrayEquals;
import static org.junit.Assert.assertEquals;
import static org.junit.Assert.assertTrue;
import static org.junit.Assert.fail;

import java.util.ArrayList;
import java.util.Arrays;
import java.util.Collections;
import java.util.List;
import org.junit.After;
import org.junit.Before;
import org.junit.Test;

// The HF natives against the emulated reader (address 0 in the default scene)
// that lives in the fake libusb loaded into this JVM.
public class JholvexTest {
    private final jholvex hf = new jholvex();

    @Before
    public void setUp() {
        hf.RK_USBHIDFree();
        EmuControl.run("reset");
        assertEquals(1, hf.RK_USBHIDInitial());
        EmuControl.run("log clear");
    }

    @After
    public void tearDown() {
        hf.RK_USBHIDFree();
    }

    private static List<String> requests() {
        return EmuControl.requests("hf", 0);
    }

    private static final byte[] TAG_UID = EmuControl.bytes("01000000000104e0");   // least significant first

    private void placeMifare() {
        EmuControl.run("place hf 0 mifare1k uid=CAFE0102 block.4=000102030405060708090A0B0C0D0E0F");
    }

    // Request, anticollision and select, as a Java program starts a session.
    private void selectMifare() {
        short[] type = {0};
        assertEquals(1, hf.RK_RequestCard(0, (byte) 0x52, type));
        byte[] len = new byte[1];
        byte[] uid = new byte[10];
        assertEquals(1, hf.RK_AntiCollide(0, len, uid));
        assertEquals(4, len[0]);
        assertEquals("cafe0102", EmuControl.hex(uid, 0, 4));
        assertEquals(1, hf.RK_CardSelect(0, len[0], uid));
    }

    @Test
    public void libraryVersionIsSeven() {
        assertEquals(7, hf.RK_GetDLLVersion());
    }

    @Test
    public void scalarNativesSendTheirFrames() {
        assertEquals(1, hf.RK_Buzzer(0, 1, 2, 3));
        assertEquals(1, hf.RK_Led(0, 2, 10, 20, 3, 1));
        assertEquals(Arrays.asList(
                "00090000060102030f",         // 0x06 [on, off, cycle]
                "000b000007020a14030112"),    // 0x07 [index, on, off, cycle, on-index]
                requests());
    }

    @Test
    public void requestCardStoresTheTypeAndZeroWithoutACard() {
        short[] type = {0x1234};
        assertEquals(-3, hf.RK_RequestCard(0, (byte) 0x52, type));   // no card: the reader refuses
        assertEquals(0, type[0]);
        assertEquals("00070000225277", requests().get(0));

        placeMifare();
        type[0] = 0x1234;
        assertEquals(1, hf.RK_RequestCard(0, (byte) 0x52, type));
        assertEquals(0x0400, type[0]);   // ATQA 0004 arrives low byte first
    }

    @Test
    public void blockReadComesBackThroughTheArray() {
        placeMifare();
        selectMifare();
        byte[] keyA = EmuControl.bytes("ffffffffffff");
        assertEquals(1, hf.RK_KeyAuthorization(0, (byte) 0x60, 4, keyA));
        EmuControl.run("log clear");
        byte[] block = new byte[16];
        assertEquals(1, hf.RK_ReadaBlock(0, 4, 16, block));
        assertEquals("000102030405060708090a0b0c0d0e0f", EmuControl.hex(block));
        assertEquals(Collections.singletonList("0007000029042a"), requests());

        // The written block reaches the card from the Java array.
        byte[] data = EmuControl.bytes("f0e0d0c0b0a090807060504030201000");
        assertEquals(1, hf.RK_WriteaBlock(0, 5, 16, data));
        assertEquals(Collections.singletonList("f0e0d0c0b0a090807060504030201000"),
                EmuControl.run("get hf 0 0 block.5"));
    }

    @Test
    public void shortArrayGetsOnlyWhatFitsAndNullSendsNothing() {
        placeMifare();
        selectMifare();
        assertEquals(1, hf.RK_KeyAuthorization(0, (byte) 0x60, 4, EmuControl.bytes("ffffffffffff")));
        byte[] four = new byte[4];
        assertEquals(1, hf.RK_ReadaBlock(0, 4, 16, four));
        assertEquals("00010203", EmuControl.hex(four));

        EmuControl.run("log clear");
        assertEquals(-1, hf.RK_ReadaBlock(0, 4, 16, null));
        assertEquals(-1, hf.RK_KeyAuthorization(0, (byte) 0x60, 4, null));
        assertTrue(requests().isEmpty());
    }

    // The natives share the library's checks: 65536, cut to the frame's 16
    // bits, would be address 0, this reader's; a trailer of zero bytes would
    // lock its sector.
    @Test
    public void addressPastSixteenBitsAndBrokenTrailerSendNothing() {
        placeMifare();
        selectMifare();
        assertEquals(1, hf.RK_KeyAuthorization(0, (byte) 0x60, 4, EmuControl.bytes("ffffffffffff")));
        EmuControl.run("log clear");
        byte[] zeros = new byte[16];
        assertEquals(-1, hf.RK_WriteaBlock(65536, 4, 16, zeros));
        assertEquals(-1, hf.RK_WriteaBlock(0, 7, 16, zeros));
        assertEquals(-1, hf.RK_Purse_Initial(0, 7, 1));
        assertTrue(requests().isEmpty());
        assertEquals(Collections.singletonList("000102030405060708090a0b0c0d0e0f"),
                EmuControl.run("get hf 0 0 block.4"));
        assertEquals(Collections.singletonList("ffffffffffffff078069ffffffffffff"),
                EmuControl.run("get hf 0 0 block.7"));
    }

    @Test
    public void valueBlockReadsIntoTheIntArray() {
        EmuControl.run("place hf 0 mifare1k uid=CAFE0102 value.5=1234");
        selectMifare();
        assertEquals(1, hf.RK_KeyAuthorization(0, (byte) 0x60, 4, EmuControl.bytes("ffffffffffff")));
        int[] money = {-7};
        assertEquals(1, hf.RK_Purse_Read(0, 5, money));
        assertEquals(1234, money[0]);
        assertEquals(1, hf.RK_Purse_Decrease(0, 5, 34));
        assertEquals(1, hf.RK_Transfer(0, 5));
        assertEquals(1, hf.RK_Purse_Read(0, 5, money));
        assertEquals(1200, money[0]);
    }

    @Test
    public void iso15693OutputsAndTheUidArrayTravel() {
        EmuControl.run("place hf 0 iso15693 uid=E004010000000001 dsfid=3c");
        byte[] data = new byte[200];
        byte[] len = new byte[1];
        assertEquals(1, hf.RK_ISO15693_Inventory(0, data, len));
        assertEquals(9, len[0]);
        assertEquals("3c01000000000104e0", EmuControl.hex(data, 0, 9));

        EmuControl.run("log clear");
        len[0] = 0;
        assertEquals(1, hf.RK_ISO15693_Get_System_Information(0, (byte) 0x02, TAG_UID, data, len));
        assertTrue(len[0] > 9);
        assertEquals(Collections.singletonList("000f00007b020100000000010" + "4e092"), requests());

        byte[] four = EmuControl.bytes("a1b2c3d4");
        assertEquals(1, hf.RK_ISO15693_Write(0, (byte) 0x22, TAG_UID, (byte) 3, (byte) 4, four));
        byte[] back = new byte[200];
        assertEquals(1, hf.RK_ISO15693_Read(0, (byte) 0x22, TAG_UID, (byte) 3, (byte) 1, back, len));
        assertTrue(EmuControl.hex(back, 0, len[0]).endsWith("a1b2c3d4"));
    }

    @Test
    public void desMatchesThePublishedVector() {
        // FIPS 81 / NBS worked example.
        byte[] key = EmuControl.bytes("133457799bbcdff1");
        byte[] plain = EmuControl.bytes("0123456789abcdef");
        byte[] out = new byte[8];
        assertEquals(1, hf.DES((byte) 0, key, plain, out));
        assertEquals("85e813540f0ab405", EmuControl.hex(out));
        byte[] again = new byte[8];
        assertEquals(1, hf.DES((byte) 1, key, out, again));
        assertArrayEquals(plain, again);

        // Two-key triple DES with K1 = K2 is single DES.
        byte[] key2 = EmuControl.bytes("133457799bbcdff1133457799bbcdff1");
        byte[] out3 = new byte[8];
        assertEquals(1, hf.DES3((byte) 0, key2, plain, out3));
        assertEquals("85e813540f0ab405", EmuControl.hex(out3));
        // One CBC block with a zero IV is the same; the native returns 1.
        byte[] cbc = new byte[8];
        assertEquals(1, hf.DES3_CBC((byte) 0, key2, plain, cbc, new byte[8]));
        assertEquals("85e813540f0ab405", EmuControl.hex(cbc));
    }

    @Test
    public void oneArrayAsInputAndOutputGetsTheOutput() {
        // The library allows in-place ciphering; through Java that means one
        // array passed twice, and the result must not be lost to the input.
        byte[] key = EmuControl.bytes("133457799bbcdff1");
        byte[] buf = EmuControl.bytes("0123456789abcdef");
        assertEquals(1, hf.DES((byte) 0, key, buf, buf));
        assertEquals("85e813540f0ab405", EmuControl.hex(buf));
        byte[] key2 = EmuControl.bytes("133457799bbcdff1133457799bbcdff1");
        assertEquals(1, hf.DES3((byte) 1, key2, buf, buf));
        assertEquals("0123456789abcdef", EmuControl.hex(buf));
    }

    static final class Finder {
        final List<Integer> found = new ArrayList<>();

        public void findreader(int readerID) {
            found.add(readerID);
        }
    }

    @Test
    public void scanCallsFindreaderForEveryHfReader() {
        hf.RK_USBHIDFree();
        EmuControl.run("reader add hf 5");
        EmuControl.run("reader add uhf 7");
        Finder f = new Finder();
        assertEquals(1, hf.RK_SCANReader(f));
        assertEquals(Arrays.asList(0, 5), f.found);

        // Open by address picks the second reader.
        assertEquals(5, hf.RK_USBHIDInitialEx2(5));
        EmuControl.run("log clear");
        assertEquals(1, hf.RK_Buzzer(5, 1, 2, 3));
        assertTrue(EmuControl.requests("hf", 0).isEmpty());
        assertEquals(1, EmuControl.requests("hf", 1).size());
        assertEquals(-1, hf.RK_USBHIDInitialEx2(9));
    }

    @Test
    public void scanWithoutFindreaderFailsQuietly() {
        hf.RK_USBHIDFree();
        assertEquals(-1, hf.RK_SCANReader(new Object()));
        assertEquals(-1, hf.RK_SCANReader(null));
    }

    @Test
    public void exceptionInFindreaderReachesTheCallerAndLeavesNoReaderOpen() {
        hf.RK_USBHIDFree();
        EmuControl.run("reader add hf 5");
        final List<Integer> calls = new ArrayList<>();
        Object thrower = new Object() {
            @SuppressWarnings("unused")
            public void findreader(int id) {
                calls.add(id);
                throw new IllegalStateException("stop");
            }
        };
        try {
            hf.RK_SCANReader(thrower);
            fail("the callback's exception was lost");
        } catch (IllegalStateException e) {
            assertEquals("stop", e.getMessage());
        }
        assertEquals(Collections.singletonList(0), calls);
        assertEquals(1, hf.RK_USBHIDInitial());   // the scan released every reader
        assertEquals(1, hf.RK_Buzzer(0, 1, 1, 1));
    }
}
