// Security levels and the reshaping of the kv matcher's raw score into the
// reported 0..1 score of the verification entry points.
#ifndef FPALGO_API_VERIFY_SCORE_H
#define FPALGO_API_VERIFY_SCORE_H

namespace verify {

// Score thresholds of the security levels 1..5 on the 0..100 score.
extern const int LevelThresholds[5];

// The threshold of a level; any level outside 1..5 acts as level 3.
int level_threshold(int level);

// Raw kv score (0..1) to the reported score (0..1), in single precision:
// five times the raw score, doubled once it reaches 0.41 (rounded to the
// percent), plus 0.005 when positive, capped at 1.
float reshape_score(float raw);

// The decision of a level on a score in percent: accepted when the score is
// strictly above the level's threshold.
bool accepted(int percent, int level);

// The reported score in percent: the single-precision product truncated.
int score_percent(float score);

}  // namespace verify

#endif  // FPALGO_API_VERIFY_SCORE_H
