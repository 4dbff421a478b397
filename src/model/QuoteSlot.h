#pragma once
// The result texts ("slots") of one page-script record. A quote script fills
// them in this order; StoreQuote reads them into the entry, and the
// interpreter's finishing rules treat the figures among them. Slots 1 and 13
// are not read; news scripts use 0 (title) and 1 (link).

constexpr int SlotCount = 14;

enum QuoteSlot : int {
    NameSlot = 0,
    TimeSlot = 2,
    PriceSlot = 3,
    ChangeSlot = 4,
    PreviousCloseSlot = 5,
    ExtraFigure1Slot = 6, // loses its thousands points
    LowSlot = 7,
    HighSlot = 8,
    ExtraFigure2Slot = 9,
    ExtraFigure3Slot = 10,
    OpenPriceSlot = 11,
    WknSlot = 12,
};
