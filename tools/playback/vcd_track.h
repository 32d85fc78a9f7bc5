#pragma once
// Video CD track files as a CD-ROM driver shows them: a 44-byte RIFF/CDXA header, then
// each disc sector raw, 2352 bytes of Mode 2 Form 2 (sync, header, subheader, 2324 bytes
// of MPEG program stream, error detection code).

#include <cstddef>
#include <cstdint>
#include <string>

namespace vcd {

constexpr size_t RIFF_HEADER_SIZE = 44;
constexpr size_t RAW_SECTOR_SIZE = 2352;
constexpr size_t FORM2_DATA_SIZE = 2324;
constexpr size_t SUBHEADER_OFFSET = 16;
constexpr size_t DATA_OFFSET = 24;
constexpr size_t EDC_OFFSET = 2348;
// Sectors of a track start 2 seconds into the disc's time (the lead-in gap).
constexpr uint32_t FIRST_SECTOR_ADDRESS = 150;

// Subheader submode bits.
constexpr uint8_t SUBMODE_EOR = 0x01;
constexpr uint8_t SUBMODE_VIDEO = 0x02;
constexpr uint8_t SUBMODE_AUDIO = 0x04;
constexpr uint8_t SUBMODE_FORM2 = 0x20;
constexpr uint8_t SUBMODE_REALTIME = 0x40;
constexpr uint8_t SUBMODE_EOF = 0x80;

// The CD-ROM error detection code (CRC-32, polynomial 0x8001801B, bits reflected).
uint32_t SectorEdc(const uint8_t* data, size_t size);

// The 44-byte header of a track of sectorCount sectors.
std::string RiffHeader(uint32_t sectorCount);

// One raw sector at address lba (from the start of the disc) carrying up to 2324 bytes
// of payload (zero padded); the last sector of the track gets the end-of-file marks.
void BuildSector(uint32_t lba, const uint8_t* payload, size_t size, bool last, uint8_t out[RAW_SECTOR_SIZE]);

// Wraps an MPEG-1 program stream file into a track file (written to a temporary file
// and renamed). False with a message on failure.
bool WrapProgramStream(const std::string& input, const std::string& output, std::string* error);

}  // namespace vcd
