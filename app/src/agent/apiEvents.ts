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

const id = "[^/]+";
const projectStep = (step: string) => new RegExp(`^/projects/${id}/${step}$`);
const runStep = (step: string) => new RegExp(`^/runs/${id}/${step}$`);
const named =
  (name: string, properties: Record<string, unknown> = {}): EventOf =>
  () => ({ name, ...properties });

// First match wins.
const events: [RegExp, EventOf][] = [
  [/^\/projects$/, (field) => ({ name: "project_created", template: safeLabel(field("template")) })],
  [/^\/projects\/fork$/, named("app_forked")],
  [/^\/plugins$/, named("plugin_added")],
  [/^\/skills$/, named("skill_added")],
  [projectStep("captures"), named("capture_kept")],
  [projectStep("cover"), named("project_picture_chosen")],
  [
    /^\/(?:engines|auth)\/([\w-]+)\/login$/,
    (_field, match) => ({ name: "ai_sign_in_started", engine: safeLabel(match[1]) }),
  ],
  [runStep("approve"), (field) => ({ name: "approval_answered", approved: field("approved") === true })],
  [runStep("revert"), named("run_undone")],
  [
    runStep("feedback"),
    (field) => {
      const rating = field("rating");
      return rating === "up" || rating === "down" ? { name: "feedback_given", rating } : null;
    },
  ],
  [projectStep("preview"), named("preview_opened")],
  [projectStep("headset/lan"), named("headset_shared", { via: "wifi" })],
  [projectStep("headset/usb"), named("headset_shared", { via: "usb" })],
  [
    projectStep("publish"),
    (field) => ({
      name: "app_published",
      visibility: field("visibility") === "private" ? "private" : "public",
    }),
  ],
  [
    projectStep("cloud"),
    (field) => ({ name: "project_moved", to: "cloud", provider: safeLabel(field("provider")) }),
  ],
  [projectStep("cloud/return"), named("project_moved", { to: "computer" })],
  [projectStep("github"), named("github_linked")],
  [projectStep("worlds"), named("world_added")],
  [projectStep("fanout"), named("compare_started")],
  [projectStep(`history/${id}/restore`), named("version_restored")],
];

/** The usage event of a successful agent call, or null; only POST calls map. */
export function mapApiCallToEvent(method: string, path: string, body: unknown): UsageEvent | null {
  if (method.toUpperCase() !== "POST") return null;
  const bare = path.split("?")[0];
  const record = body !== null && typeof body === "object" && !Array.isArray(body) ? body : undefined;
  const field: Field = (name) =>
    record && Object.hasOwn(record, name) ? (record as Record<string, unknown>)[name] : undefined;
  for (const [pattern, eventOf] of events) {
    const match = pattern.exec(bare);
    if (match) return eventOf(field, match);
  }
  return null;
}
