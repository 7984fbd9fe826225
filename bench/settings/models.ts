// A long provider list as router-style providers answer: makers, prices, sizes, release times.
import type { AiModel } from "../../app/src/agent/engines";

const makers = ["anthropic", "openai", "google", "meta", "mistral", "qwen", "deepseek", "x-ai"];

export function benchModels(count: number): AiModel[] {
  const now = Math.floor(Date.now() / 1000);
  return Array.from({ length: count }, (_, index) => {
    const maker = makers[index % makers.length];
    return {
      id: `${index % 9 === 0 ? "~" : ""}${maker}/${maker === "anthropic" ? "claude" : "model"}-${index}`,
      name: `${maker} ${maker === "anthropic" ? "Claude" : "Model"} ${index}`,
      note: index % 5 === 0 ? "a note" : undefined,
      created: now - index * 3_600,
      contextWindow: 8_000 + (index % 40) * 16_000,
      reasoning: index % 3 === 0,
      vision: index % 4 === 0,
      featured: index % 97 === 0,
      inputUsd: index % 11 === 0 ? undefined : (index % 50) / 10,
      outputUsd: index % 11 === 0 ? undefined : (index % 50) / 5,
    };
  });
}
