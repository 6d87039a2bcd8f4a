// The installer's start-up and main sequence.  Start-up runs in a fixed
// order: the run-time's heap, the shared-variables module with its two
// blocks, the library with its screen-save store; each memory check ends the
// program with its own message and exit code 1.  The main sequence then runs
// once and never loops back; its exit code tells whether the installation
// succeeded, failed or was cancelled.
#include "install/install.h"

#include <algorithm>

#include "cimenus/cimenus.h"
#include "host/console/console.h"
#include "install/runtime.h"

namespace install {

bool INSTALLATIONOK = false;
bool MONOCHROME = false;
byte DRIVETOGOTO = 0;
std::string NEVDIR;
std::string HOMEPATH;

void TAKEHEAP(dos::Services& dos) {
  // The loader leaves the program one block; the program keeps its image and
  // stack in it and gives the rest back, then takes its heap as a block of at
  // most kHeapMaxParagraphs, so that all other memory stays free for the
  // child programs.
  std::uint8_t* base = nullptr;
  std::uint16_t paragraphs = 0;
  if (dos.resize(dos.program_segment(), kImageParagraphs) == dos::kOk) {
    const dos::Result<dos::Segment> probe = dos.allocate(0xFFFF);  // fails with the largest
    paragraphs = std::min<std::uint16_t>(probe.ok() ? kHeapMaxParagraphs : probe.value,
                                         kHeapMaxParagraphs);
    if (probe.ok()) dos.release(probe.value);
    if (paragraphs > 0) {
      const dos::Result<dos::Segment> block = dos.allocate(paragraphs);
      if (block.ok()) {
        base = dos.memory(block.value);
      } else {
        paragraphs = 0;
      }
    }
  }
  cimenus::program_heap() = cimenus::Heap(base, std::size_t{paragraphs} * 16);
}

void FRACVARINITIALISE() {
  cimenus::Heap& h = cimenus::program_heap();
  if (h.max_avail() > kFracvarSmallBlock) {
    h.reserve(kFracvarSmallBlock);
    if (h.max_avail() > kFracvarLargeBlock) {
      h.reserve(kFracvarLargeBlock);
      return;
    }
  }
  console::write_line("Insufficient memory to run NEV");  // MEMLACK
  throw cimenus::Halt{1};
}

int RUN(dos::Services& dos) {
  USEDOS(dos);
  INSTALLATIONOK = false;
  DRIVETOGOTO = 0;
  NEVDIR.clear();
  HOMEPATH.clear();
  cimenus::RESETLIBRARY();
  try {
    TAKEHEAP(dos);
    FRACVARINITIALISE();
    cimenus::INITIALISE();
    console::CHECKBREAK = false;
    INSTALLATIONOK = false;
    cimenus::CURSORGO();
    cimenus::HELPUP("Installation");
    TITLESCREEN();
    GETHOMEPATH();
    CHOOSEDRIVE();
    if (DRIVETOGOTO > 0) DOINSTALLATION();
    CLOSINGSCREEN();
  } catch (const cimenus::Halt& halt) {
    return halt.exit_code;
  }
  if (INSTALLATIONOK) return kExitInstalled;
  return DRIVETOGOTO == 0 ? kExitCancelled : kExitFailed;
}

}  // namespace install
