// The machine seam: every way the demonstration touches the PC.
//
// The first block is what a machine provides (machine/ for the emulated PC,
// dos/ for a real one); which one answers is decided at link time. The
// second block is the named operations, written once in platform/*.cpp on
// top of the first block, with the real interrupt and function numbers.
//
// Checklist for a new machine: Interrupt (10h, 21h), PeekByte, PortIn,
// PortOut, DisableInterrupts, EnableInterrupts, FrameBufferRead,
// FrameBufferWrite, CommandTailByte, and the console (ClearScreen,
// SetTextColour, WriteText, WriteLine, KeyAvailable, ReadKey, DelayMs).
//
// Only fixed-width integers cross this seam; the core includes nothing else.
#pragma once

#include <stdint.h>

// ---------------------------------------------------------------------------
// Provided by the machine
// ---------------------------------------------------------------------------

// Register image for a software interrupt. `buffer` stands for ES:DX in the
// calls that take a buffer (DAC and palette register blocks); a real-mode
// machine loads ES with DS and DX with the buffer's offset.
struct Registers {
    uint16_t ax;
    uint16_t bx;
    uint16_t cx;
    uint16_t dx;
    uint8_t* buffer;
};

// Software interrupt `number` (10h video BIOS, 21h DOS); results come back in
// the same registers.
void Interrupt(uint8_t number, Registers& regs);

// One byte of conventional memory (BIOS data area, ROM).
uint8_t PeekByte(uint16_t segment, uint16_t offset);

uint8_t PortIn(uint16_t port);
void PortOut(uint16_t port, uint8_t value);
void DisableInterrupts();
void EnableInterrupts();

// The mode-13h picture at A000:0000, addressed by its 16-bit offset.
uint8_t FrameBufferRead(uint16_t offset);
void FrameBufferWrite(uint16_t offset, uint8_t colour);

// The command tail as DOS keeps it at PSP:80h: byte 0 is its length, bytes
// 1 to 127 the characters.
uint8_t CommandTailByte(uint8_t index);

// Text console, ready when the process starts.
void ClearScreen();
void SetTextColour(uint8_t colour);
void WriteText(const char* text);
void WriteLine(const char* text);
bool KeyAvailable();
uint8_t ReadKey();
void DelayMs(uint16_t milliseconds);

// ---------------------------------------------------------------------------
// Named operations (platform/video_bios.cpp, platform/dos_services.cpp)
// ---------------------------------------------------------------------------

uint8_t GetVideoMode();
void SetVideoMode(uint8_t mode);
void ReadDacBlock(uint16_t first, uint16_t count, uint8_t* buffer);
void WriteDacBlock(uint16_t first, uint16_t count, uint8_t* buffer);
void ReadPaletteRegs(uint8_t* buffer);   // 17 bytes
void WritePaletteRegs(uint8_t* buffer);  // 17 bytes
void SetDefaultPaletteLoading(bool enable);

struct DisplayCode {
    uint8_t al;      // 1Ah when the BIOS has the function
    uint8_t active;  // BL
};
DisplayCode ReadDisplayCode();

uint8_t ReadBiosVideoFlags();  // 0040:0089h
uint8_t ReadMachineModel();    // F000:FFFEh

struct TimeOfDay {
    uint16_t hour;
    uint16_t minute;
    uint16_t second;
    uint16_t hundredths;
};
TimeOfDay GetTimeOfDay();

[[noreturn]] void ExitProgram(uint8_t code);

// Words of the command tail: runs of characters above 20h.
enum { ArgTextSize = 128 };
uint16_t ArgCount();
// Copies word `index` (from 1) into `text` with a closing 0; returns its
// length (0 when there is no such word).
uint16_t ArgText(uint16_t index, char* text);

uint8_t UpperCase(uint8_t c);

struct ParsedInteger {
    uint16_t value;          // low 16 bits of the number, 0 on error
    uint16_t errorPosition;  // 0 on success, else 1-based position
};
ParsedInteger ParseInteger(const char* text);
