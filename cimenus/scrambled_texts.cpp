// The author's name and contact lines, kept in the code only scrambled and
// turned into plain text once at start-up.  DESCRAMBLE XORs character k
// of a text with the k-th draw (0 to 254) of the program's generator, so it
// is its own inverse: cimenus_scramble (tools/scramble.cpp) calls it to make
// scrambled_constants.inc from the plain texts.
#include "cimenus/cimenus.h"
#include "host/console/random.h"

namespace cimenus {

std::string NAMELINE, STREETLINE, AREALINE, TOWNLINE, COUNTRYLINE, POST, NETADDRESS;

namespace {

// DESCRAMBLE reseeds the generator with this before every text, so that
// every text meets the same sequence of draws.  The value is "NEV4" in ASCII;
// the stored constants decode only while it and the generator's sequence stay
// as they were when cimenus_scramble made them.
constexpr std::uint32_t kScrambleSeed = 0x4E455634;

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
