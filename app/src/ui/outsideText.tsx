import { Fragment } from "react";

// Text from outside the page (file names, tool names, answers) as the page shows it: hidden and
// direction-changing characters made visible, and each name isolated so that it cannot reorder the
// words around it.

// Control characters are exactly what this pattern looks for.
// eslint-disable-next-line no-control-regex
const formatOrControl = /[\p{Cf}\u0000-\u0008\u000B-\u001F\u007F]/gu;
const c1Control = /[\u0080-\u009F]/g;
const bidiControl = /[\u202A-\u202E\u2066-\u2069]/g;

/** Replaces format characters (zero-width, bidirectional controls) and C0 controls but tab and line feed with "�". */
export function sanitizeText(text: string): string {
  return text.replace(formatOrControl, "\uFFFD");
}

/** For short labels (the approval card's tool name, risk and estimate): C1 controls are replaced too. */
export function sanitizeLabel(text: string): string {
  return sanitizeText(text).replace(c1Control, "\uFFFD");
}

/**
 * Replaces only the bidirectional embedding, override and isolate controls with "�": for running
 * text such as answers, whose joiners and variation selectors belong to its emoji.
 */
export function neutraliseBidi(text: string): string {
  return text.replace(bidiControl, "\uFFFD");
}

/** A name from outside, cleaned and isolated; an absent name shows as nothing. */
export function OutsideName({ text, className }: { text: string | undefined; className?: string }) {
  return <bdi className={className}>{sanitizeText(text ?? "")}</bdi>;
}

/** A name from outside within a line, already cleaned; drawn isolated. */
export interface NamePart {
  name: string;
}

/** A piece of a line: the page's own text, or a name. */
export type TextPart = string | NamePart;

export function named(value: string | undefined): NamePart {
  return { name: sanitizeText(value ?? "") };
}

/** The line as plain text. */
export function partsText(parts: readonly TextPart[]): string {
  return parts.map((part) => (typeof part === "string" ? part : part.name)).join("");
}

/** The line with each name isolated from the text around it. */
export function PartsText({ parts }: { parts: readonly TextPart[] }) {
  return parts.map((part, i) =>
    typeof part === "string" ? <Fragment key={i}>{part}</Fragment> : <bdi key={i}>{part.name}</bdi>,
  );
}
