// The main window's two operations on Config.ini, the one settings file of the run.
#include "app/tform1.h"
#include "settings/options.h"
#include "settings/settings_dialog.h"

namespace txt {

Text TForm1::ReadConfig(const Text& section, const Text& key)
{
    return ReadRunConfig(section, key);
}

void TForm1::WriteConfig(const Text& section, const Text& key, const Text& value)
{
    WriteRunConfig(section, key, value);
}

void TForm1::Settings1Click()
{
    SettingsDialog dialog(pages_.Pages(), this);
    dialog.exec();
}

}  // namespace txt
