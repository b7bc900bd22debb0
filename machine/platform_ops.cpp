// The machine seam answered by the emulated PC.
#include "machine/machine.h"
#include "platform/platform.h"

using pc::CurrentMachine;

void Interrupt(uint8_t number, Registers& regs) {
    CurrentMachine().Interrupt(number, regs.ax, regs.bx, regs.cx, regs.dx, regs.buffer);
}

uint8_t PeekByte(uint16_t segment, uint16_t offset) { return CurrentMachine().PeekByte(segment, offset); }
uint8_t PortIn(uint16_t port) { return CurrentMachine().PortIn(port); }
void PortOut(uint16_t port, uint8_t value) { CurrentMachine().PortOut(port, value); }
void DisableInterrupts() { CurrentMachine().SetInterruptFlag(false); }
void EnableInterrupts() { CurrentMachine().SetInterruptFlag(true); }
uint8_t FrameBufferRead(uint16_t offset) { return CurrentMachine().FrameBufferRead(offset); }
void FrameBufferWrite(uint16_t offset, uint8_t colour) { CurrentMachine().FrameBufferWrite(offset, colour); }
uint8_t CommandTailByte(uint8_t index) { return CurrentMachine().CommandTailByte(index); }
void ClearScreen() { CurrentMachine().ClearScreen(); }
void SetTextColour(uint8_t colour) { CurrentMachine().SetTextColour(colour); }
void WriteText(const char* text) { CurrentMachine().WriteText(text, false); }
void WriteLine(const char* text) { CurrentMachine().WriteText(text, true); }
bool KeyAvailable() { return CurrentMachine().KeyAvailable(); }
uint8_t ReadKey() { return CurrentMachine().ReadKey(); }
void DelayMs(uint16_t milliseconds) { CurrentMachine().DelayMs(milliseconds); }
