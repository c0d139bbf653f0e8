// The main window's two operations on Config.ini, the one settings file of the run.
#include "app/tform1.h"
#include "platform/program_folder.h"
#include "settings/profile_file.h"
#include "settings/settings_dialog.h"

namespace txt {

namespace {
// Asked at every call: the program's folder may be set anew (tests), and nothing is cached.
std::string ConfigPath()
{
    return ConfigFilePath();
}
}  // namespace

Text TForm1::ReadConfig(const Text& section, const Text& key)
{
    Text value = ReadProfileString(ConfigPath(), section, key);
    // Where the settings moved to the user's folder, a Config.ini next to the program that may
    // not be written gives what the user's file does not hold (an empty value counts as none).
    if (value.empty()) {
        const std::string underneath = UnderlyingConfigFilePath();
        if (!underneath.empty()) value = ReadProfileString(underneath, section, key);
    }
    return value;
}

void TForm1::WriteConfig(const Text& section, const Text& key, const Text& value)
{
    WriteProfileString(ConfigPath(), section, key, value);
}

void TForm1::Settings1Click()
{
    SettingsDialog dialog(settingsPages_, this);
    dialog.exec();
}

}  // namespace txt
