#pragma once
// Screen pixels to physical lengths through the screen's dots per inch, and inches to centimetres.

namespace Tools {

class UnitConversion {
public:
    static constexpr float InchToCM = 2.54f;
    static constexpr float CMToInch = 0.39370078f;

    // pixels / dots per inch. A screen that does not know its density (0) gives 0 and a warning.
    static float ScreenPixelsToInches(float pixels);
    static float ScreenPixelsToCM(float pixels);
    static float InchesToCM(float inches) { return inches * InchToCM; }
    static float CMToInches(float cms) { return cms * CMToInch; }
};

}  // namespace Tools
