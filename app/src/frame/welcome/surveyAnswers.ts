// The welcome questions and the rules their answers keep, wherever the answers came from.

export const surveyQuestions = [
  {
    key: "source",
    question: "How did you hear about Quillmoor?",
    options: [
      { id: "search", label: "Search engine" },
      { id: "ai_assistant", label: "An AI assistant" },
      { id: "youtube", label: "YouTube" },
      { id: "x", label: "X / Twitter" },
      { id: "reddit", label: "Reddit" },
      { id: "linkedin", label: "LinkedIn" },
      { id: "discord", label: "Discord" },
      { id: "friend", label: "A friend or colleague" },
      { id: "newsletter", label: "Newsletter or blog" },
      { id: "github", label: "GitHub" },
      { id: "hn_ph", label: "Hacker News / Product Hunt" },
      { id: "other", label: "Other" },
    ],
  },
  {
    key: "goal",
    question: "What do you want to make?",
    options: [
      { id: "games", label: "Games" },
      { id: "product", label: "Product or brand experiences" },
      { id: "training", label: "Training or education" },
      { id: "art", label: "Art or exhibitions" },
      { id: "prototypes", label: "Prototypes at work" },
      { id: "exploring", label: "Just exploring" },
    ],
  },
  {
    key: "role",
    question: "What describes you best?",
    options: [
      { id: "developer", label: "Developer" },
      { id: "designer", label: "Designer or 3D artist" },
      { id: "agency", label: "Agency or studio" },
      { id: "education", label: "Teacher or student" },
      { id: "founder", label: "Founder or product" },
      { id: "hobbyist", label: "Hobbyist" },
    ],
  },
  {
    key: "headset",
    question: "Do you have a headset?",
    options: [
      { id: "quest", label: "Meta Quest" },
      { id: "vision_pro", label: "Apple Vision Pro" },
      { id: "other", label: "Another headset" },
      { id: "none", label: "Not yet" },
    ],
  },
] as const;

export type SurveyKey = (typeof surveyQuestions)[number]["key"];

export type SurveyAnswers = Partial<Record<SurveyKey, string[]>> & { source_other?: string };

/** An option that stands alone: choosing it clears the others of its question, and the reverse. */
export const exclusiveAnswers: Readonly<Partial<Record<SurveyKey, string>>> = { headset: "none" };

const SOURCE_OTHER_LIMIT = 80;
/** Control characters and angle brackets, which a free-text answer never keeps. */
// eslint-disable-next-line no-control-regex
const unsafeInText = /[\u0000-\u001f\u007f<>]/g;

/** Valid survey answers from any value, or undefined when nothing valid is left. */
export function normaliseSurveyAnswers(value: unknown): SurveyAnswers | undefined {
  if (typeof value !== "object" || value === null || Array.isArray(value)) return undefined;
  const raw = value as Record<string, unknown>;
  const answers: SurveyAnswers = {};
  for (const { key, options } of surveyQuestions) {
    const given = Object.hasOwn(raw, key) ? raw[key] : undefined;
    if (!Array.isArray(given)) continue;
    const known = new Set<string>(options.map((option) => option.id));
    const kept = [
      ...new Set(given.filter((item): item is string => typeof item === "string" && known.has(item))),
    ];
    if (kept.length > 0) answers[key] = kept;
  }
  const other = Object.hasOwn(raw, "source_other") ? raw.source_other : undefined;
  if (typeof other === "string" && answers.source?.includes("other")) {
    const cleaned = other.replace(unsafeInText, " ").trim().slice(0, SOURCE_OTHER_LIMIT);
    if (cleaned) answers.source_other = cleaned;
  }
  return Object.keys(answers).length > 0 ? answers : undefined;
}

/** The answers of one question after a chip was pressed. */
export function toggleAnswer(key: SurveyKey, chosen: readonly string[], option: string): string[] {
  if (chosen.includes(option)) return chosen.filter((item) => item !== option);
  const exclusive = exclusiveAnswers[key];
  if (option === exclusive) return [option];
  return [...chosen.filter((item) => item !== exclusive), option];
}
