/*
 * Builds long typing texts of an exact length by repeating fixed sentence lists, and scores what
 * arrived against what was sent. mixed() cycles through its sentences and cuts the result to the
 * length asked for. wide() interleaves 300-character slices of mixed() with its own sentences, so
 * the same dictated text is broken up by rarer characters. matchedCharacters() computes the length
 * of the longest common subsequence, keeping two rows of the usual table.
 */
#include "TypingText.h"

#include <QStringList>

#include <algorithm>
#include <vector>

QString TypingText::mixed(int length)
{
    static const QStringList sentences{
        QStringLiteral("Пациент Иванов И. И., 54 года, поступил с жалобами на боль в грудной клетке. "),
        QStringLiteral("BP 135/85 mmHg, pulse 78 bpm; SpO2 97%.\n"),
        QStringLiteral("Назначено: ЭКГ № 2, общий анализ крови — «cito». "),
        QStringLiteral("Съешь же ещё этих мягких французских булок, да выпей чаю! "),
        QStringLiteral("ШИРОКАЯ ЭЛЕКТРИФИКАЦИЯ ЮЖНЫХ ГУБЕРНИЙ ДАСТ МОЩНЫЙ ТОЛЧОК ПОДЪЁМУ СЕЛЬСКОГО ХОЗЯЙСТВА. "),
        QStringLiteral("Diagnosis (preliminary): stable angina, NYHA class II.\n"),
        QStringLiteral("Рекомендовано: ограничить физическую нагрузку; повторный осмотр — завтра в 9:30. "),
        QStringLiteral("Ответ на a@b.ru [каб. 12] {ref} a|b c\\d ~5 € #3 `x` ^ $40 <ok>. "),
    };
    QString text;
    // Sentences are appended in turn until the text is long enough; a length of zero or less gives
    // an empty text. For example, length 10 gives the first ten characters of the first sentence.
    for (int i = 0; text.size() < length; ++i)
        text += sentences[i % sentences.size()];
    text.truncate(length);
    return text;
}

QString TypingText::wide(int length)
{
    static const QStringList sentences{
        QStringLiteral("Доза α-блокатора: 2 × 5 мг, t° ≤ 37,5 °C; ± 10 % — «норма». "),
        QStringLiteral("Рост ½ σ выше; β, γ, δ, ε, ζ, η, θ, ι, κ, λ, μ, ν, ξ, ο, π, ρ, τ, υ, φ, χ, ψ, ω. "),
        QStringLiteral("ΑΒΓΔΕΖΗΘΙΚΛΜΝΞΟΠΡΣΤΥΦΧΨΩ § 3 → 4 ≥ 2² ÷ ³ “цитата” „ещё“ ‘так’ • … ™ © ® ‰ µ. "),
        QStringLiteral("Знаки: ≠ ≈ ∞ √ ∑ ∆ ℃ ‹ › ά έ ή ί ό ύ ώ ϊ ϋ ΐ ΰ. "),
    };
    const QString mixedPart = mixed(length);
    QString text;
    // Each round adds the next 300 characters of the mixed text and one sentence of its own. Once
    // the mixed text is used up, mid() returns nothing and only the sentences are added. For a
    // length of 700, rounds add mixed 0–299 plus the first sentence, then mixed 300–599 plus the
    // second, and so on until the truncation.
    for (int i = 0; text.size() < length; ++i)
        text += mixedPart.mid(i * 300, 300) + sentences[i % sentences.size()];
    text.truncate(length);
    return text;
}

int TypingText::matchedCharacters(const QString& sent, const QString& received)
{
    // previous[j] holds the subsequence length for the sent characters so far against the first j
    // received ones, and index 0 stays 0 in both rows. For example, sent "abc" and received "acb"
    // give 2.
    std::vector<int> previous(static_cast<size_t>(received.size()) + 1, 0);
    std::vector<int> current(previous.size(), 0);
    for (QChar s : sent) {
        for (int j = 1; j <= received.size(); ++j)
            current[j] = s == received[j - 1] ? previous[j - 1] + 1 : std::max(previous[j], current[j - 1]);
        std::swap(previous, current);
    }
    // After the last swap the final row is in previous; an empty sent text leaves it all zeros,
    // giving 0.
    return previous.back();
}
