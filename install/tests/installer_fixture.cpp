/*
 * Makes one folder per drive letter together with the matching drive setting, and turns the two
 * into the DOS services for a whole installer run.
 */
#include "install/tests/installer_fixture.h"

#include "install/install.h"

namespace install_test {

Disks::Disks(const std::string& letters) : root_(folder_.path()) {
  for (char letter : letters) {
    fs::create_directory(drive(letter));
    if (!setting_.empty()) setting_ += ";";
    setting_ += std::string(1, letter) + "=" + drive(letter).string();
  }
}

std::unique_ptr<dos::HostServices> services(const Disks& disks, const RunOptions& options) {
  dos::HostConfig config;
  config.drives = dos::DriveMap::parse(disks.setting());
  // Only the first letter of start_drive counts; it has to be one given to Disks, or its folder
  // does not exist.
  config.working_directory = disks.drive(options.start_drive[0]).string();
  config.program_dos_path = options.program;
  config.memory_paragraphs = options.memory_paragraphs;
  return std::make_unique<dos::HostServices>(std::move(config));
}

int run_installer(const Disks& disks, console::Script script, const RunOptions& options) {
  // Declared before the services, so it is destroyed after them.
  cimenus_test::Machine machine(std::move(script));
  const auto dos = services(disks, options);
  return install::RUN(*dos);
}

}  // namespace install_test
