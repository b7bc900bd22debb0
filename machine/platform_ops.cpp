// The machine seam answered by the emulated PC.
#include "machine/machine.h"
#include "machine/retrace_path.h"
#include "platform/platform.h"

using pc::CurrentMachine;

void Interrupt(uint8_t number, Registers& regs) {
    CurrentMachine().Interrupt(number, regs.ax, regs.bx, regs.cx, regs.dx, regs.buffer);
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) { return CurrentMachine().PeekByte(segment, offset); }
PC_RETRACE_PATH uint8_t PortIn(uint16_t port) { return CurrentMachine().PortIn(port); }
PC_RETRACE_PATH void PortOut(uint16_t port, uint8_t value) { CurrentMachine().PortOut(port, value); }
PC_RETRACE_PATH void DisableInterrupts() { CurrentMachine().SetInterruptFlag(false); }
PC_RETRACE_PATH void EnableInterrupts() { CurrentMachine().SetInterruptFlag(true); }
uint8_t FrameBufferRead(uint16_t offset) { return CurrentMachine().FrameBufferRead(offset); }
void FrameBufferWrite(uint16_t offset, uint8_t colour) { CurrentMachine().FrameBufferWrite(offset, colour); }
uint8_t CommandTailByte(uint8_t index) { return CurrentMachine().CommandTailByte(index); }
void ClearScreen() { CurrentMachine().ClearScreen(); }
void SetTextColour(uint8_t colour) { CurrentMachine().SetTextColour(colour); }
void WriteText(const char* text) { CurrentMachine().WriteText(text, false); }
void WriteLine(const char* text) { CurrentMachine().WriteText(text, true); }
PC_RETRACE_PATH bool KeyAvailable() { return CurrentMachine().KeyAvailable(); }
uint8_t ReadKey() { return CurrentMachine().ReadKey(); }
PC_RETRACE_PATH void DelayMs(uint16_t milliseconds) { CurrentMachine().DelayMs(milliseconds); }
