#include "platform/dialogs.h"

#include "platform/font_color_dialog.h"

#include <QApplication>

#include "base/error_text.h"
#include "platform/application_title.h"
#include "platform/qtext.h"

#include <QColorDialog>
#include <QFileDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QMessageBox>

namespace txt {
namespace {
DialogScript* gScript = nullptr;

template <typename T>
std::optional<T> Next(std::deque<std::optional<T>>& answers)
{
    if (answers.empty()) return std::nullopt;
    auto answer = std::move(answers.front());
    answers.pop_front();
    return answer;
}
}  // namespace

int DialogScript::Count(DialogRecord::Kind kind) const
{
    int n = 0;
    for (const auto& r : asked) n += r.kind == kind ? 1 : 0;
    return n;
}

const DialogRecord* DialogScript::Last(DialogRecord::Kind kind) const
{
    for (auto it = asked.rbegin(); it != asked.rend(); ++it) {
        if (it->kind == kind) return &*it;
    }
    return nullptr;
}

void Dialogs::SetScript(DialogScript* script)
{
    gScript = script;
}
DialogScript* Dialogs::Script()
{
    return gScript;
}

QString Dialogs::QtFilter(const QString& filter)
{
    const QStringList parts = filter.split(QLatin1Char('|'));
    QStringList out;
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        out << parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return out.join(QStringLiteral(";;"));
}

namespace {
std::function<void()> gModalOpening;
std::function<void()> gModalClosed;
}  // namespace

void Dialogs::SetModalHooks(std::function<void()> opening, std::function<void()> closed)
{
    gModalOpening = std::move(opening);
    gModalClosed = std::move(closed);
}

MessageAnswer Dialogs::Message(QWidget* owner, const QString& text, const QString& title, MessageIcon icon,
                               MessageButtons buttons)
{
    struct Modal {
        std::function<void()> closed;
        Modal()
        {
            if (gModalOpening) {
                closed = gModalClosed;
                gModalOpening();
            }
        }
        ~Modal()
        {
            if (closed) closed();
        }
    } modal;
    if (gScript) {
        gScript->asked.push_back({DialogRecord::Kind::Message, text, title, icon, buttons, owner});
        if (gScript->whileAsked) gScript->whileAsked();
        if (gScript->messages.empty()) return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
        const MessageAnswer answer = gScript->messages.front();
        gScript->messages.pop_front();
        return answer;
    }
    QMessageBox box(owner);
    box.setWindowTitle(title);
    // Texts can come from the network or a file (a title, a path): never read as markup.
    box.setTextFormat(Qt::PlainText);
    box.setText(text);
    switch (icon) {
        case MessageIcon::None:
            box.setIcon(QMessageBox::NoIcon);
            break;
        case MessageIcon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case MessageIcon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case MessageIcon::Error:
            box.setIcon(QMessageBox::Critical);
            break;
        case MessageIcon::Question:
            box.setIcon(QMessageBox::Question);
            break;
    }
    if (buttons == MessageButtons::YesNo) {
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        box.setDefaultButton(QMessageBox::Yes);
    } else {
        box.setStandardButtons(QMessageBox::Ok);
    }
    const int result = box.exec();
    if (result == QMessageBox::Yes) return MessageAnswer::Yes;
    if (result == QMessageBox::No) return MessageAnswer::No;
    return buttons == MessageButtons::YesNo ? MessageAnswer::No : MessageAnswer::Ok;
}

std::optional<QString> Dialogs::OpenFile(QWidget* owner, const QString& filter)
{
    if (gScript) {
        gScript->asked.push_back(
            {DialogRecord::Kind::OpenFile, filter, {}, MessageIcon::None, MessageButtons::Ok, owner});
        return Next(gScript->files);
    }
    // The framework's default options: the chosen name need not name an existing file.
    QFileDialog dialog(owner);
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setNameFilter(QtFilter(filter));
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) return std::nullopt;
    return dialog.selectedFiles().constFirst();
}

std::optional<QString> Dialogs::SaveFile(QWidget* owner, const QString& filter, const QString& defaultExt)
{
    std::optional<QString> chosen;
    if (gScript) {
        gScript->asked.push_back(
            {DialogRecord::Kind::SaveFile, filter, defaultExt, MessageIcon::None, MessageButtons::Ok, owner});
        chosen = Next(gScript->files);
    } else {
        QFileDialog dialog(owner);
        dialog.setAcceptMode(QFileDialog::AcceptSave);
        dialog.setNameFilter(QtFilter(filter));
        dialog.setDefaultSuffix(defaultExt);
        // No question before an existing file is replaced.
        dialog.setOption(QFileDialog::DontConfirmOverwrite, true);
        if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
            chosen = dialog.selectedFiles().constFirst();
    }
    if (chosen && !defaultExt.isEmpty() && QFileInfo(*chosen).suffix().isEmpty())
        *chosen += QLatin1Char('.') + defaultExt;
    return chosen;
}

std::optional<FontChoice> Dialogs::ChooseFont(QWidget* owner, const FontChoice& initial)
{
    if (gScript) {
        // What the dialog started from: the font's description and its colour.
        gScript->asked.push_back({DialogRecord::Kind::Font, initial.font.toString(), initial.color.name(),
                                  MessageIcon::None, MessageButtons::Ok, owner});
        return Next(gScript->fonts);
    }
    // The font with its effects and its colour; the colour the dialog started from stays
    // when the user leaves it alone.
    FontColorDialog dialog(owner, initial.font, initial.color);
    if (dialog.exec() != QDialog::Accepted) return std::nullopt;
    return FontChoice{dialog.SelectedFont(), dialog.SelectedColor()};
}

std::optional<QColor> Dialogs::ChooseColor(QWidget* owner, const QColor& initial)
{
    if (gScript) {
        // The colour the dialog started from.
        gScript->asked.push_back(
            {DialogRecord::Kind::Color, initial.name(), {}, MessageIcon::None, MessageButtons::Ok, owner});
        return Next(gScript->colors);
    }
    const QColor color = QColorDialog::getColor(initial, owner);
    if (!color.isValid()) return std::nullopt;
    return color;
}

void ReportError(const std::string& gbkMessage)
{
    Dialogs::Message(QApplication::activeWindow(), ToQ(WithFullStop(gbkMessage)), ApplicationTitle(),
                     MessageIcon::Error);
}

}  // namespace txt
