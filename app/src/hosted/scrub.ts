// Scrubbing of texts that leave the machine in error reports: no provider answers, home folders,
// e-mail addresses or anything that looks like a key. Every pattern here runs in linear time, since
// the texts come from errors and may be anything.

const inputLimit = 4096;
const omitted = "<provider response omitted>";

// Up to three "SomeError:" prefixes, a 4xx or 5xx status, then a body that looks like JSON or a quote.
const providerAnswer = /^(\s*(?:(?:[a-z][a-z0-9_.]{0,60})?error:\s*){0,3})([45]\d\d)(?:\s*:\s*|\s+)["'{[]/i;
const httpStatus = /\bHTTP\s+(\d{3})\s*:[\s\S]*$/i;
const homeFolder = /\/(?:Users|home)\/[^/\s:"')]+|[A-Za-z]:\\Users\\[^\\\s:"')]+/g;
// The look-behind starts a match only where an address can start, which keeps long runs linear.
const email = /(?<![\w.+-])[\w.+-]+@[\w-]+(?:\.[\w-]+)+/g;
// Secret, publishable and restricted keys; GitHub tokens; Slack tokens; Vercel, Groq and xAI keys;
// Google API keys; JSON Web Tokens.
const vendorKey = /\b(?:sk|pk|rk|gh[pous]|xox[abprs]|vck|gsk|xai|AIza|eyJ)[\w.-]{12,}/g;
const longToken = /\b[\w-]{32,}\b/g;

/** Cuts the text and replaces a provider's answer after an HTTP status by a fixed note. */
export function omitProviderResponse(text: string): string {
  const cut = text.slice(0, inputLimit);
  const withStatus = cut.replace(providerAnswer, (_match, prefixes: string, status: string) => {
    return `${prefixes}HTTP ${status}: ${omitted}`;
  });
  return withStatus.replace(httpStatus, (_match, status: string) => `HTTP ${status}: ${omitted}`);
}

function hidesSecret(run: string): string {
  return /\d/.test(run) && /[a-z]/i.test(run) ? "<secret>" : run;
}

/** The text without private details, on one line, at most `limit` characters long. */
export function scrubText(text: string, limit = 300): string {
  return omitProviderResponse(text)
    .replace(homeFolder, "~")
    .replace(email, "<email>")
    .replace(vendorKey, "<secret>")
    .replace(longToken, hidesSecret)
    .replace(/\s+/g, " ")
    .trim()
    .slice(0, limit);
}

/** The first 20 lines of a stack, each scrubbed; empty lines dropped. */
export function scrubStack(stack: string): string {
  return omitProviderResponse(stack)
    .split("\n")
    .slice(0, 20)
    .map((line) => scrubText(line, 200))
    .filter((line) => line !== "")
    .join("\n");
}
