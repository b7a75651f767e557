// Windows-1252, the code page of every message the engine writes.
#pragma once

// The character a Windows-1252 byte stands for; the five bytes the code page leaves
// unassigned (0x81, 0x8D, 0x8F, 0x90, 0x9D) stand for the C1 control of the same number.
char32_t Cp1252CodePoint(unsigned char byte);
