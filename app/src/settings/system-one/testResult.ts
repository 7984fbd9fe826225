// The agent's answer to a judge test, as lines to show. Read leniently: a plain text answer is
// shown unchanged as one line.

export function testResultLines(answer: unknown): string[] {
  if (typeof answer === "string") return [answer];
  if (typeof answer !== "object" || answer === null) return [String(answer)];
  const { results, answered } = answer as { results?: unknown; answered?: unknown };
  if (!Array.isArray(results)) return [JSON.stringify(answer)];
  const lines = results.map((entry) => {
    const result = (typeof entry === "object" && entry !== null ? entry : {}) as Record<string, unknown>;
    const outcome = result.action === "auto_approve" ? "auto-approved" : "asks you";
    const mark = result.ok === true ? "✓" : "✗";
    return `${mark} ${String(result.label ?? "")}: ${outcome} (${String(result.provider ?? "")}/${String(
      result.confidenceSource ?? "",
    )}, ${String(result.ms ?? "")} ms)`;
  });
  if (answered === false) lines.push("the provider did not answer — the rules answered instead");
  return lines;
}
