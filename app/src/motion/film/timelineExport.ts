// The editable timeline export's file names and request.

export type TimelineFormat = "usda" | "otio";
export type UsdLayout = "single" | "layers";

export interface TimelineAnswer {
  output?: string;
  outputRevision?: unknown;
  bytes?: number;
  files: { path: string }[];
  warnings: string[];
}

/** A take file's name without its folder and without ".motion.json". */
export function takeBaseName(takePath: string): string {
  const name = takePath.split("/").at(-1) ?? "";
  return name.endsWith(".motion.json") ? name.slice(0, -".motion.json".length) : name;
}

export function initialTimelineName(takePath: string): string {
  return `${takeBaseName(takePath)}.usda`;
}

export function withTimelineExtension(name: string, format: TimelineFormat): string {
  return `${name.replace(/\.(usda|otio)$/, "")}.${format}`;
}

/** An OTIO file lies at the project root; a USD file may lie in a folder. */
export function isValidTimelineName(name: string, format: TimelineFormat): boolean {
  const trimmed = name.trim();
  return trimmed.endsWith(`.${format}`) && (format === "usda" || !/[/\\]/.test(trimmed));
}

export function timelineRequest(
  name: string,
  format: TimelineFormat,
  layout: UsdLayout,
  aspectRatio: number,
  last: TimelineAnswer | undefined,
): Record<string, unknown> {
  const output = name.trim();
  return {
    output,
    format,
    ...(format === "usda" && { layout, aspectRatio }),
    ...(last !== undefined && last.output === output && { outputRevision: last.outputRevision }),
  };
}

function texts(value: unknown): string[] {
  return Array.isArray(value) ? value.filter((item): item is string => typeof item === "string") : [];
}

/** The members of the agent's answer that the panel shows, each read by type. */
export function readTimelineAnswer(raw: unknown): TimelineAnswer {
  const record = (typeof raw === "object" && raw !== null ? raw : {}) as Record<string, unknown>;
  const files = Array.isArray(record.files) ? record.files : [];
  return {
    output: typeof record.output === "string" ? record.output : undefined,
    outputRevision: record.outputRevision,
    bytes: typeof record.bytes === "number" ? record.bytes : undefined,
    files: files.flatMap((file: unknown) => {
      const path = (file as { path?: unknown } | null)?.path;
      return typeof path === "string" ? [{ path }] : [];
    }),
    warnings: texts(record.warnings),
  };
}
