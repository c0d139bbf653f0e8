// The status bar's clock (panel 1) and tips (panel 0).
#include "app/tform1.h"
#include "platform/high_resolution_counter.h"
#include "platform/qtext.h"
#include "shell/regional_settings.h"
#include "shell/clock_text.h"
#include "shell/reader_keys.h"
#include "shell/tips.h"

namespace txt {

void TForm1::WriteClock()
{
    // The regional settings are read at every write, so a change shows at the next tick.
    stat1_->SetPanelText(1, QString::fromUtf8(ClockText(SystemRegionalSettings(), CurrentLocalDateTime())));
}

void TForm1::tmr1Timer()
{
    WriteClock();
}

void TForm1::tmr4Timer()
{
    const auto seed = static_cast<std::uint32_t>(HighResolutionCounter());
    const int index = TipIndexFromSeed(seed);
    stat1_->SetPanelText(0, ToQ(readerKeys_ ? TipText(index, readerKeys_->Bindings()) : TipText(index)));
}

}  // namespace txt
