// What a failed model decode shows: a short message of our own, or one generic sentence in place of
// loader internals, inline data and addresses.

export const genericModelDecodeError =
  "The model could not be decoded. Check that its buffers, textures and compression data are complete.";

const maxMessageLength = 240;
const technical = /three\.|data:|blob:|https?:\/\//i;

export function modelDecodeErrorText(error: unknown): string {
  if (!(error instanceof Error)) return genericModelDecodeError;
  const { message } = error;
  if (message.length === 0 || message.length > maxMessageLength || technical.test(message)) {
    return genericModelDecodeError;
  }
  return message;
}
