// The kinds of fast-judge provider and the judge's modes.
import { ollamaEndpoint } from "../accounts/providers";

export interface SystemOneKind {
  label: string;
  defaultModel: string;
  needsKey: boolean;
  defaultBaseUrl?: string;
  note: string;
}

export const systemOneKinds = {
  tarn: {
    label: "Tarn (Fieldwise)",
    defaultModel: "tarn-latest",
    needsKey: true,
    note: "A System One model: typed answers with calibrated probabilities, ~0.3 s. Recommended.",
  },
  "openai-compatible": {
    label: "OpenAI-compatible (local or hosted)",
    defaultModel: "gpt-4.1-mini",
    needsKey: false,
    defaultBaseUrl: "https://openrouter.ai/api/v1",
    note: `Ollama (${ollamaEndpoint}), LM Studio, vLLM, Groq, OpenRouter… Confidence comes from answer-token logprobs when the server returns them, otherwise from agreement of 5 samples.`,
  },
  anthropic: {
    label: "Anthropic (Claude Haiku)",
    defaultModel: "claude-haiku-4-5",
    needsKey: true,
    note: "No logprobs: confidence is the agreement of 3 samples (3 calls per question).",
  },
} satisfies Record<string, SystemOneKind>;

export type SystemOneKindId = keyof typeof systemOneKinds;
export const systemOneKindIds = Object.keys(systemOneKinds) as SystemOneKindId[];

export function kindOf(id: string): SystemOneKind | undefined {
  return Object.hasOwn(systemOneKinds, id) ? systemOneKinds[id as SystemOneKindId] : undefined;
}

export const systemOneModes = [
  {
    mode: "assist",
    label:
      "Assist — act on its judgements: approve harmless commands, leave out what is not needed, stop a stuck run",
  },
  { mode: "shadow", label: "Shadow — judge and log only, nothing is decided for you" },
  { mode: "off", label: "Off — no System One calls" },
] as const;

export type SystemOneMode = (typeof systemOneModes)[number]["mode"];

/** The prefix test of the add form: http or https, a colon and two slashes, case-sensitive. */
export const isHttpUrl = (text: string): boolean => /^https?:\/\//.test(text);
