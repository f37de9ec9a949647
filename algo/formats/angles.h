// Angle conventions of the template forms.  Each form has its own unit and
// its own rounding; converters at every boundary use exactly one of these
// named functions, so a stored template always reads back the same way.
#ifndef FPALGO_FORMATS_ANGLES_H
#define FPALGO_FORMATS_ANGLES_H

namespace angles {

// ISO angle byte B (256ths of a turn) to native degrees 0..358, as the
// ISO -> native converter reads it: (359 - floor(B*359/255)) mod 359.
int native_from_iso_byte(int b);

// Native-template degrees 0..359 -> ISO angle byte, the inverse of
// native_from_iso_byte: d = (359 - deg) mod 359, then ceil(d*255/359).  0
// gives 0 (the byte 255 reads as 0 too).
int iso_byte_from_native(int deg);

// Native (string) degrees 0..360 -> ISO angle byte, as the ISO writer of the
// extractor's result stores it: floor(d*255/359), 359 and 360 both giving 255.
int iso_byte_from_degrees(int d);

// Native degrees <-> the ID card's stored 9-bit angle: (360 - v) mod 360.
// The same formula goes both ways; any 9-bit input gives 0..359.
int idcard_flip(int v);

// ISO angle byte -> the ISO-based ID-card angle A = round(B*359/255),
// computed in single precision as B*359/255 + 0.5, truncated.
int idcard_a_from_iso_byte(int b);
// ISO-based ID-card angle A (9 bits) -> ISO angle byte, A*255/359 + 0.5
// truncated in single precision.  A above 359 gives values above 255.
int iso_byte_from_idcard_a(int a);

// ISO angle byte -> ANSI 2-degree units: (floor(B*1790/255) + 5) / 10.
int ansi_from_iso_byte(int b);
// ANSI 2-degree units -> ISO angle byte: (floor(b*5100/359) + 5) / 10.
int iso_byte_from_ansi(int b);

// ISO angle byte -> on-card 64ths of a turn, through whole degrees
// d = floor(B*359/255): ((64*d + 180) / 360) mod 64.
int card_from_iso_byte(int b);
// On-card 64ths (0..63) -> ISO angle byte: d = (c*360 + 32) / 64,
// B = floor(d*255/359).
int iso_byte_from_card(int c);

// Half a turn in native degrees, kept in 0..359.
int half_turn(int deg);

// Any whole-degree value brought into 0..359.
int wrap360(int deg);

}  // namespace angles

#endif  // FPALGO_FORMATS_ANGLES_H
