/*
 * Keeps the user's word list as one editable text: onLoad fills it from the word-list manager,
 * joined by line ends, and remembers it as loadedText. A regex validator checks the text as it
 * changes, and each change in its validity re-emits CanSave. applyCommand splits the text on
 * separators and hands the words to the manager, then tells the user the outcome. cancelCommand
 * compares the text with loadedText to decide whether to ask before the window closes. A refusal
 * found at construction blocks both saving and CanSave for the model's whole life.
 */
#include "KivaroViewModel.h"

#include "AppVariables.h"
#include "AsrManager.h"
#include "DiscardQuestion.h"
#include "LocalKivaroManager.h"
#include "PropertyChange.h"

#include <QtDebug>

#include <exception>

const QRegularExpression KivaroViewModel::m_validationRegEx(QStringLiteral("[ .,\\r\\n\\tА-Яа-яЁё]+"));

namespace {
const QString Title = QStringLiteral("Мои слова");

UserNotification outcome(bool saved)
{
    UserNotification notification;
    notification.setForce(true);
    notification.setAction(NotificationActionShow);
    notification.setTitle(Title);
    notification.setType(saved ? NotificationTypeInformation : NotificationTypeCritical);
    notification.setMessage(saved ? QStringLiteral("Список слов успешно обновлён.")
                                  : QStringLiteral("Не удалось обновить список слов. Попробуйте снова через некоторое "
                                                   "время или обратитесь к системному администратору."));
    return notification;
}

// Empty when there is no manager or it did not refuse the file. The size limit is shown in whole
// megabytes, so the integer division rounds it down.
QString refusalOf(const LocalKivaroManager* words)
{
    if (!words || !words->isRefused())
        return QString();
    const QString file = words->filePath();
    switch (words->storedStatus()) {
    case BoundedFile::TooLarge:
        return QStringLiteral("Список слов не загружен: файл %1 больше %2 МБ. Файл оставлен как есть. Чтобы изменить "
                              "список, сократите файл или удалите его и перезапустите приложение.")
            .arg(file)
            .arg(LocalKivaroManager::MaxFileSize / (1024 * 1024));
    case BoundedFile::NotRegular:
        return QStringLiteral("Список слов не загружен: %1 не является обычным файлом. Удалите его и перезапустите "
                              "приложение.")
            .arg(file);
    default:
        return QStringLiteral("Список слов не загружен: нет доступа к файлу %1. Файл оставлен как есть. Чтобы "
                              "изменить список, верните к нему доступ и перезапустите приложение.")
            .arg(file);
    }
}
} // namespace

// The refusal is worked out once here and never changes afterwards; get_CanSave and applyCommand
// both read it.
KivaroViewModel::KivaroViewModel(AsrManager* asrManager, LocalKivaroManager* kivaroManager, QObject* parent)
    : QObject(parent)
    , asrManager(asrManager)
    , kivaroManager(kivaroManager)
    , kivaroWords(new ValidatableText(this))
    , tooltip(QStringLiteral("Слова должны состоять только из русских букв и должны быть разделены пробелом, "
                             "переносом строки, точкой или запятой.\n")
              + QStringLiteral("Если слово из списка не распознаётся, передайте его разработчикам через окно "
                               "«Обратная связь». . %1")
                    .arg(AppVariables::sm_stdVars.get(QStringLiteral("build"), QStringLiteral("ThemeUpdateText"))))
    , refusal(refusalOf(kivaroManager))
{
    // The validator's verdict feeds get_CanSave through isValidChanged, so the save button follows
    // the text as it is edited.
    kivaroWords->setTextValidator(&KivaroViewModel::ValidateKivaroWords);
    connect(kivaroWords, &ValidatableText::changed_IsValid, this, &KivaroViewModel::isValidChanged);
}

QString KivaroViewModel::startNotice() const
{
    // A refusal takes precedence. Without one, only a non-empty set-aside path brings the notice
    // that the file was moved.
    if (!refusal.isEmpty() || !kivaroManager || kivaroManager->setAsideCopy().isEmpty())
        return refusal;
    return QStringLiteral("Файл списка слов %1 не является обычным файлом и перемещён в %2. Список слов начат заново.")
        .arg(kivaroManager->filePath(), kivaroManager->setAsideCopy());
}

KivaroViewModel::~KivaroViewModel() = default;

void KivaroViewModel::ValidateKivaroWords(ValidationArgs* args)
{
    // Empty text is valid and saves an empty list.
    if (args->Text.isEmpty())
        return;
    // The pattern has no anchors, so it finds only the first run of allowed characters. The text
    // passes only if that run starts at 0 and covers the whole text: "кот, пёс" passes, while in
    // "кот1" the run "кот" is 3 long against 4 and fails.
    const QRegularExpressionMatch match = m_validationRegEx.match(args->Text);
    if (!match.hasMatch() || match.capturedLength() != args->Text.size() || match.capturedStart() != 0)
        args->Error = QStringLiteral("Допустимы только русские слова и разделители: пробелы, перенос строки, точки и "
                                     "запятые");
}

QStringList KivaroViewModel::SplitWords(const QString& text)
{
    static const QRegularExpression separators(QStringLiteral("[ .,\\r\\n\\t]+"));
    // Runs of separators count as one, and SkipEmptyParts drops the empty pieces at either end:
    // ",кот,, пёс\n" gives ["кот", "пёс"].
    return text.split(separators, Qt::SkipEmptyParts);
}

void KivaroViewModel::set_KivaroWords(ValidatableText* words)
{
    changeProperty(this, kivaroWords, words, &KivaroViewModel::changed_KivaroWords);
}

void KivaroViewModel::set_IsCloseConfirmed(bool confirmed)
{
    changeProperty(this, isCloseConfirmed, confirmed, &KivaroViewModel::changed_IsCloseConfirmed);
}

void KivaroViewModel::set_Tooltip(QString text)
{
    changeProperty(this, tooltip, text, &KivaroViewModel::changed_Tooltip);
}

void KivaroViewModel::isValidChanged(bool)
{
    emit changed_CanSave(get_CanSave());
}

void KivaroViewModel::onLoad()
{
    if (!kivaroManager)
        return;
    // This is the baseline for unsaved changes. Any edit to the text, even one that only changes
    // separators, counts as a change.
    loadedText = kivaroManager->GetWords().join(QLatin1Char('\n'));
    kivaroWords->SetText(loadedText);
}

bool KivaroViewModel::applyCommand()
{
    if (!refusal.isEmpty())
        return false;
    // Nothing changed: the command succeeds without storing anything or telling the user.
    if (kivaroWords->get_Text() == loadedText)
        return true;
    // If the field fails its check, the command ends without saving or a notice.
    if (!kivaroWords->CheckAndSetFocus())
        return false;
    const bool saved = saveWords();
    emit notifyUser(outcome(saved));
    return saved;
}

bool KivaroViewModel::saveWords()
{
    try {
        if (!kivaroManager)
            return false;
        const QString text = kivaroWords->get_Text();
        const bool saved = kivaroManager->UpdateWords(SplitWords(text));
        // Sent even when it could not be stored: the server learns the words anyway.
        if (asrManager)
            asrManager->stopRecognition();
        // loadedText moves only on success. After a failed save the text still counts as unsaved,
        // so cancelCommand asks before closing.
        if (saved)
            loadedText = text;
        return saved;
    } catch (const std::exception& e) {
        qCritical().noquote() << QStringLiteral("Failed to update Kivaro words: ") + QString::fromUtf8(e.what());
    } catch (...) {
        qCritical().noquote() << QStringLiteral("Failed to update Kivaro words: unknown exception");
    }
    return false;
}

bool KivaroViewModel::cancelCommand()
{
    // The short-circuit means the question is asked only when the text differs from what was last
    // loaded or saved.
    return kivaroWords->get_Text() == loadedText || DiscardQuestion::ask(QStringLiteral("Дообучение"));
}
