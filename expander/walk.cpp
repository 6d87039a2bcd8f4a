// The archive walk over the DOS services: the expander's two handles as the
// walk's readers, and what the walk meets shown in the expander's own words.
#include "expander/expander.h"

namespace expander {
namespace {

class DosReader final : public walk::Reader {
 public:
  DosReader(Expander& x, dos::Handle handle) : x_(x), handle_(handle) {}

  walk::ReadResult read(void* into, std::uint16_t count) override {
    const dos::Result<std::uint16_t> r = x_.dos.read(handle_, into, count);
    return {r.error, r.ok() ? r.value : std::uint16_t{0}};
  }
  void seek(std::uint32_t position) override { SEEKTO(x_, handle_, position); }
  std::uint32_t tell() override { return TELL(x_, handle_); }

 private:
  Expander& x_;
  dos::Handle handle_;
};

class Shown final : public walk::Events {
 public:
  explicit Shown(Expander& x) : x_(x) {}

  // Damage may have cost members (a cut archive ends at a bad header, or
  // has none at all), their stored paths or comments: whatever it is, it
  // shows in the exit code, as it does in the packer's.
  void damage(walk::Damage kind, std::uint32_t, std::uint32_t count) override {
    switch (kind) {
      case walk::Damage::kBadHeader:
      case walk::Damage::kBadRecord:
        PRINTLN(x_, "Warning!  Encountered bad archive header!");
        break;
      case walk::Damage::kSkipped:
        PRINTSTR(x_, "Skipped ");
        PRINTNUM(x_, count);
        PRINTLN(x_, " bytes.");
        break;
      default:  // the rest has no words of its own
        break;
    }
    if (x_.SEVERITY < kSevCrc) x_.SEVERITY = kSevCrc;
  }
  void read_error(std::uint16_t code) override { REPORTERROR(x_, code); }
  void comment_text(std::uint16_t, std::uint8_t* text, std::uint16_t length) override {
    text[length] = 0;  // a NUL in the text ends the piece shown
    PRINTSTR(x_, reinterpret_cast<const char*>(text));
  }
  bool comment_end(std::uint16_t number) override {
    PRINTSTR(x_, "\r\n");
    if (number != 0 || x_.NOPAUSE) return true;
    PRINTSTR(x_, "Continue?");
    if (ASKYESNO(x_)) return true;
    x_.QUITNOW = true;
    return false;
  }
  void stored_path(std::uint16_t) override {}
  bool member(std::uint16_t, std::uint32_t) override {
    EXTRACTMEMBER(x_, x_.OUTDIR);
    return x_.SEVERITY < kSevMemory;
  }

 private:
  Expander& x_;
};

}  // namespace

void PREWALK(Expander& x) {
  Shown shown(x);
  walk::ArchiveWalk w(x, shown, x.INBUF, x.INSIZE);
  DosReader first(x, x.ENTRYHANDLE);
  x.EXTHANDLE = x.ENTRYHANDLE;
  w.PREWALK(first);
}

void WALKMEMBERS(Expander& x) {
  Shown shown(x);
  walk::ArchiveWalk w(x, shown, x.INBUF, x.INSIZE);
  DosReader entries(x, x.ENTRYHANDLE);
  DosReader records(x, x.EXTHANDLE);
  w.WALKMEMBERS(entries, records, x.ARCOFFSET);
}

}  // namespace expander
