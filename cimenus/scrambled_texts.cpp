// The author's name and contact lines, kept in the code only scrambled and
// turned into plain text once at start-up.  DESCRAMBLE is its own inverse:
// cimenus/tools/scramble.cpp makes the constants below with it.
#include "cimenus/cimenus.h"
#include "host/console/random.h"

namespace cimenus {

std::string NAMELINE, STREETLINE, AREALINE, TOWNLINE, COUNTRYLINE, POST, NETADDRESS;

namespace {

constexpr std::uint32_t kScrambleSeed = 0x4E455634;  // the same seed on every call

std::string bytes(std::initializer_list<unsigned char> codes) {
  return std::string(codes.begin(), codes.end());
}

#include "cimenus/scrambled_constants.inc"

}  // namespace

std::string DESCRAMBLE(const std::string& INPUT) {
  std::string result = INPUT.substr(0, 255);
  rng::Generator& generator = rng::shared();
  generator.reseed(kScrambleSeed);
  for (char& c : result) {
    c = static_cast<char>(static_cast<unsigned char>(c) ^ generator.next_below(255));
  }
  return result;
}

void DECODE() {
  NAMELINE = DESCRAMBLE(CNAMELINE());
  STREETLINE = DESCRAMBLE(CSTREETLINE());
  AREALINE = DESCRAMBLE(CAREALINE());
  TOWNLINE = DESCRAMBLE(CTOWNLINE());
  COUNTRYLINE = DESCRAMBLE(CCOUNTRYLINE());
  POST = DESCRAMBLE(CPOST());
  NETADDRESS = DESCRAMBLE(CNETADDRESS());
}

}  // namespace cimenus
