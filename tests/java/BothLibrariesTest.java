import static org.junit.Assert.assertEquals;

import java.util.Arrays;
import java.util.Collections;
import org.junit.After;
import org.junit.Test;

// Both libraries in one JVM: each native drives its own library's link.
public class BothLibrariesTest {
    private final jholvex hf = new jholvex();
    private final julvane uhf = new julvane();

    @After
    public void tearDown() {
        hf.RK_USBHIDFree();
        uhf.RK_USBHIDFree();
    }

    @Test
    public void closingOneLinkLeavesTheOtherWorking() {
        EmuControl.run("reset");
        EmuControl.run("reader add uhf 1");
        assertEquals(1, hf.RK_USBHIDInitial());
        assertEquals(1, uhf.RK_USBHIDInitial());
        EmuControl.run("log clear");

        assertEquals(1, hf.RK_Buzzer(0, 1, 2, 3));
        assertEquals(1, uhf.RK_Buzzer(1, (byte) 1, (byte) 2, (byte) 3));
        assertEquals(Collections.singletonList("00090000060102030f"), EmuControl.requests("hf", 0));
        assertEquals(Collections.singletonList("00090001060102030e"), EmuControl.requests("uhf", 0));

        assertEquals(1, hf.RK_USBHIDFree());
        assertEquals(-1, hf.RK_Buzzer(0, 1, 2, 3));
        assertEquals(1, uhf.RK_GetReaderID(1));
        assertEquals(1, uhf.RK_USBHIDFree());
        assertEquals(1, hf.RK_USBHIDInitial());
        assertEquals(0, hf.RK_GetReaderID(0));
        assertEquals(Arrays.asList("00090000060102030f", "000600000305"), EmuControl.requests("hf", 0));
    }
}
