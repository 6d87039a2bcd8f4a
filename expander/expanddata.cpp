// The block loop of one member: read packed data, decode or copy it, write
// it (never beyond the unpacked size), keep the CRC-16 and draw the
// progress bar.
#include "expander/archive/crc16.h"
#include "expander/decoders/lookup.h"
#include "expander/expander.h"

namespace expander {
namespace {

constexpr std::uint8_t kLightShade = 176;
constexpr std::uint8_t kFullBlock = 219;
constexpr std::uint8_t kBackspace = 0x08;
constexpr std::uint16_t kCells = 10;
constexpr std::uint16_t kFlushRoom = 500;    // flush when no more room than this is left
constexpr std::uint16_t kMaxStepRoom = 4096; // output room offered to one decoder call

void put_many(Expander& x, std::uint8_t c, std::uint16_t count) {
  for (std::uint16_t i = 0; i < count; ++i) x.dos.put_char(c);
}

// The bytes of a step that still fit in the unpacked size: a member never
// grows beyond what its header declares; one that would is damaged.
std::uint16_t cut_to_size(std::uint16_t produced, std::uint32_t written_total, std::uint32_t unpacked_size,
                          bool& overlong) {
  const std::uint32_t room = unpacked_size - written_total;
  if (produced <= room) return produced;
  overlong = true;
  return static_cast<std::uint16_t>(room);
}

}  // namespace

std::uint16_t FLUSHOUT(Expander& x, const std::uint8_t* data, std::uint16_t& fill) {
  const dos::Result<std::uint16_t> r = x.dos.write(x.OUTHANDLE, data, fill);
  if (!r.ok()) return r.error;
  if (r.value < fill) return dos::kWriteFault;
  fill = 0;
  return 0;
}

void PROGRESS(Expander& x, std::uint32_t done, std::uint32_t total, std::uint16_t cells_in_all,
              std::uint16_t& cells_drawn) {
  while ((done >> 16) != 0 || (total >> 16) != 0) {
    done >>= 1;
    total >>= 1;
  }
  std::uint32_t n = total == 0 ? cells_in_all : done * cells_in_all / total;
  if (n > cells_in_all) n = cells_in_all;
  if (n > cells_drawn) {
    put_many(x, kFullBlock, static_cast<std::uint16_t>(n - cells_drawn));
    cells_drawn = static_cast<std::uint16_t>(n);
  }
}

bool EXPANDDATA(Expander& x) {
  x.dos.put_char(' ');
  put_many(x, kLightShade, kCells);
  put_many(x, kBackspace, kCells);

  std::uint16_t cells = 0;
  std::uint16_t crc = 0;
  std::uint32_t read_total = 0;
  std::uint32_t written_total = 0;
  const std::uint32_t packed_size = x.HEADER.packed_size();
  const std::uint32_t unpacked_size = x.HEADER.unpacked_size();

  // Stored data are written straight from the input buffer.
  const decoders::DECODER* decoder = decoders::DECODERFOR(x.HEADER.method());
  std::uint8_t* data = decoder != nullptr ? x.OUTBUF : x.INBUF;
  if (decoder != nullptr) decoder->init(x.STATEBLOCK);
  std::uint16_t fill = 0;
  bool done = false;
  bool overlong = false;  // more output than the header declares
  bool cut = false;       // the file ended inside the packed data

  while (!done) {
    // Read a block; once the packed data are in, this asks for 0 bytes and
    // the decoder is called with no input and the last-block flag.
    const std::uint32_t left = packed_size - read_total;
    const auto ask = static_cast<std::uint16_t>(left < x.INSIZE ? left : x.INSIZE);
    const dos::Result<std::uint16_t> r = x.dos.read(x.ENTRYHANDLE, x.INBUF, ask);
    if (!r.ok()) {
      REPORTERROR(x, r.error);
      return false;
    }
    std::uint16_t available = r.value;
    if (available < ask) cut = true;
    std::uint16_t in_offset = 0;
    read_total += available;
    const bool last = available == 0 || read_total == packed_size;

    for (;;) {
      std::uint16_t consumed = available;
      std::uint16_t start = 0;
      std::uint16_t produced = 0;
      if (decoder == nullptr) {
        produced = cut_to_size(available, written_total, unpacked_size, overlong);
        fill = produced;
        if (const std::uint16_t error = FLUSHOUT(x, data, fill); error != 0) {
          REPORTERROR(x, error);
          return false;
        }
        done = last || overlong;
      } else {
        std::uint16_t room = static_cast<std::uint16_t>(x.OUTSIZE - fill);
        if (room <= kFlushRoom) {
          if (const std::uint16_t error = FLUSHOUT(x, data, fill); error != 0) {
            REPORTERROR(x, error);
            return false;
          }
          room = x.OUTSIZE;
        }
        if (room > kMaxStepRoom) room = kMaxStepRoom;
        start = fill;
        produced = room;
        done = decoder->decode(x.INBUF + in_offset, &consumed, x.OUTBUF + fill, &produced,
                               x.STATEBLOCK, last ? 1 : 0) == 1;
        produced = cut_to_size(produced, written_total, unpacked_size, overlong);
        done = done || overlong;
        fill = static_cast<std::uint16_t>(fill + produced);
        in_offset = static_cast<std::uint16_t>(in_offset + consumed);
      }
      crc = archive::UPDATECRC(crc, data + start, produced);
      written_total += produced;
      PROGRESS(x, written_total, unpacked_size, kCells, cells);
      if (done) break;
      available = static_cast<std::uint16_t>(available - consumed);
      if (available == 0) break;
    }
  }

  put_many(x, kBackspace, cells);
  // Output of another length than declared, or packed data cut short, is
  // damage even where the CRC-16 happens to match.
  if (overlong || cut || written_total != unpacked_size || crc != x.HEADER.crc()) {
    PRINTLN(x, "CRC mismatch, file damaged.");
    if (x.SEVERITY < kSevCrc) x.SEVERITY = kSevCrc;
    return false;
  }
  if (const std::uint16_t error = FLUSHOUT(x, data, fill); error != 0) {
    REPORTERROR(x, error);
    return false;
  }
  PRINTLN(x, "Finished. ");
  return true;
}

}  // namespace expander
