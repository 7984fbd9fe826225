// Usage events derived from successful agent calls: which step the user took, never what it held.

export interface UsageEvent {
  name: string;
  [property: string]: unknown;
}

const labelForm = /^[\w.@/ +&-]{1,60}$/;

/** A short label of plain characters, or `other`. */
export function safeLabel(value: unknown): string {
  return typeof value === "string" && labelForm.test(value) ? value.slice(0, 40) : "other";
}

type Field = (name: string) => unknown;
type EventOf = (field: Field, match: RegExpExecArray) => UsageEvent | null;
/** A call's pattern, its event, and whether the event reads the call's body. */
type Rule = [pattern: RegExp, eventOf: EventOf, readsBody: boolean];

const id = "[^/]+";
const projectStep = (step: string) => new RegExp(`^/projects/${id}/${step}$`);
const runStep = (step: string) => new RegExp(`^/runs/${id}/${step}$`);
/** A call whose event comes from its path alone. */
const byPath = (pattern: RegExp, eventOf: EventOf): Rule => [pattern, eventOf, false];
/** A call whose event reads members of its body. */
const byBody = (pattern: RegExp, eventOf: EventOf): Rule => [pattern, eventOf, true];
const named = (pattern: RegExp, name: string, properties: Record<string, unknown> = {}): Rule =>
  byPath(pattern, () => ({ name, ...properties }));

// First match wins.
const rules: Rule[] = [
  byBody(/^\/projects$/, (field) => ({ name: "project_created", template: safeLabel(field("template")) })),
  named(/^\/projects\/fork$/, "app_forked"),
  named(/^\/plugins$/, "plugin_added"),
  named(/^\/skills$/, "skill_added"),
  named(projectStep("captures"), "capture_kept"),
  named(projectStep("cover"), "project_picture_chosen"),
  byPath(/^\/(?:engines|auth)\/([\w-]+)\/login$/, (_field, match) => ({
    name: "ai_sign_in_started",
    engine: safeLabel(match[1]),
  })),
  byBody(runStep("approve"), (field) => ({
    name: "approval_answered",
    approved: field("approved") === true,
  })),
  named(runStep("revert"), "run_undone"),
  byBody(runStep("feedback"), (field) => {
    const rating = field("rating");
    return rating === "up" || rating === "down" ? { name: "feedback_given", rating } : null;
  }),
  named(projectStep("preview"), "preview_opened"),
  named(projectStep("headset/lan"), "headset_shared", { via: "wifi" }),
  named(projectStep("headset/usb"), "headset_shared", { via: "usb" }),
  byBody(projectStep("publish"), (field) => ({
    name: "app_published",
    visibility: field("visibility") === "private" ? "private" : "public",
  })),
  byBody(projectStep("cloud"), (field) => ({
    name: "project_moved",
    to: "cloud",
    provider: safeLabel(field("provider")),
  })),
  named(projectStep("cloud/return"), "project_moved", { to: "computer" }),
  named(projectStep("github"), "github_linked"),
  named(projectStep("worlds"), "world_added"),
  named(projectStep("fanout"), "compare_started"),
  named(projectStep(`history/${id}/restore`), "version_restored"),
];

/** The rule of a call and its path's match; only POST calls map. */
function ruleOf(method: string, path: string): [Rule, RegExpExecArray] | null {
  if (method.toUpperCase() !== "POST") return null;
  const bare = path.split("?")[0];
  for (const rule of rules) {
    const match = rule[0].exec(bare);
    if (match) return [rule, match];
  }
  return null;
}

/** Whether the call's event reads its body: the body of any other call need not be parsed. */
export function apiCallEventReadsBody(method: string, path: string): boolean {
  return ruleOf(method, path)?.[0][2] ?? false;
}

/** The usage event of a successful agent call, or null; only POST calls map. */
export function mapApiCallToEvent(method: string, path: string, body: unknown): UsageEvent | null {
  const found = ruleOf(method, path);
  if (!found) return null;
  const [[, eventOf], match] = found;
  const record = body !== null && typeof body === "object" && !Array.isArray(body) ? body : undefined;
  const field: Field = (name) =>
    record && Object.hasOwn(record, name) ? (record as Record<string, unknown>)[name] : undefined;
  return eventOf(field, match);
}
