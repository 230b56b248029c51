#pragma once

#include "services/InputText.h"

#include <cstdint>
#include <functional>

namespace quillary {

class TFloatEdit;
class TValueEdit;

// Why the text of a float edit that is not valid is refused: the evaluator's message or
// the allowed range.
QString FloatRefusal(TFloatEdit& edit);

// The prompt for a single number: the text prompt with a value edit as its field. OK is
// refused, with the reason in the standard error box, until the edit is valid.
class TInputValueDialog : public TInputTextDialog {
    Q_OBJECT

public:
    // Takes over `edit`; `refusal` tells why the edit's text is not valid.
    TInputValueDialog(const QString& caption, const QString& prompt, TValueEdit* edit, int width,
                      std::function<QString()> refusal);

    TValueEdit* ValueEdit() const { return valueEdit_; }

    void accept() override;

private:
    TValueEdit* valueEdit_;
    std::function<QString()> refusal_;
};

// Modal prompts for one number in [min, max] (width in dialog units; spin buttons when the
// increment is not 0): true and the new value on OK, false and `value` unchanged on Cancel.
bool InputInteger(const QString& caption, const QString& prompt, std::int32_t& value, std::int32_t min,
                  std::int32_t max, int width, std::int32_t spinIncrement);
bool InputFloat(const QString& caption, const QString& prompt, long double& value, long double min,
                long double max, int width, long double spinIncrement);

}  // namespace quillary
