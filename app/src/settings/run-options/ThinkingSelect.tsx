// The "Reasoning" control of the AI section.
import { useQuery } from "../../ui/queries";
import { useState } from "react";
import { api } from "../../agent";
import { engineKeys } from "../../agent/engines";
import type { AiAccount } from "../accounts/accountStore";
import { thinkingLevel, thinkingLevels, type ThinkingLevel } from "./thinkingLevel";

const levelLabels: Record<ThinkingLevel, string> = { off: "Off", low: "Low", medium: "Medium", high: "High" };

/** True when the account's Claude model is listed as one that cannot turn reasoning off. */
function useNeedsReasoning(account: AiAccount | null | undefined): boolean {
  const claude = account?.provider === "claude-subscription";
  const models = useQuery({
    queryKey: engineKeys.models(account?.provider ?? "", account?.baseUrl ?? ""),
    queryFn: () => api.models(account?.provider ?? ""),
    staleTime: 10 * 60 * 1000,
    enabled: claude,
  });
  if (!claude) return false;
  return (models.data ?? []).some((model) => model.id === account.modelId && model.thinkingOff === false);
}

export function ThinkingSelect({ account }: { account?: AiAccount | null }) {
  const [level, setLevel] = useState(thinkingLevel.get);
  const needsReasoning = useNeedsReasoning(account);
  return (
    <div className="flex flex-col gap-1 text-sm">
      <label className="flex items-center gap-2">
        Reasoning
        <select
          value={level}
          onChange={(event) => {
            const next = event.target.value as ThinkingLevel;
            thinkingLevel.set(next);
            setLevel(next);
          }}
          className="rounded border border-neutral-700 bg-neutral-900 px-2 py-1"
        >
          {thinkingLevels.map((option) => (
            <option key={option} value={option} disabled={option === "off" && needsReasoning}>
              {levelLabels[option]}
            </option>
          ))}
        </select>
      </label>
      {needsReasoning && level === "off" && (
        <p className="text-amber-400">This Claude model needs reasoning. Choose Low, Medium or High.</p>
      )}
      <p className="text-neutral-400">
        How long the Quillmoor agent thinks before each step. Its thinking is shown in the chat as it goes.
        More reasoning means better decisions and slower, costlier runs; Claude Code and the Codex CLI decide
        this on their own.
      </p>
    </div>
  );
}
