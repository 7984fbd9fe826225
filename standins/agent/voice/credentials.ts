// Who may use the voice stand-in: an ElevenLabs key, or a hosted access token that the hosted
// stand-in accepts. Neither is ever written anywhere.
import { HttpError, badRequest } from "../../lib/http.ts";

export type CredentialKind = "key" | "accessToken";

export interface CredentialCheck {
  /** The key ElevenLabs accepts; null accepts any key. */
  elevenLabsKey: string | null;
  hostedUrl: string | undefined;
}

const given = (value: unknown) => (typeof value === "string" && value !== "" ? value : undefined);

export async function checkCredentials(
  body: { key?: unknown; accessToken?: unknown },
  check: CredentialCheck,
): Promise<CredentialKind> {
  const key = given(body.key);
  const accessToken = given(body.accessToken);
  if ((key === undefined) === (accessToken === undefined))
    throw badRequest("Send either key or accessToken.");
  if (key !== undefined) {
    if (check.elevenLabsKey !== null && key !== check.elevenLabsKey)
      throw new HttpError(401, "ElevenLabs did not accept the key.");
    return "key";
  }
  if (!check.hostedUrl) throw new HttpError(503, "The hosted voice service cannot be reached.");
  const answer = await fetch(`${check.hostedUrl}/api/profile`, {
    headers: { authorization: `Bearer ${accessToken}` },
  }).catch(() => undefined);
  if (!answer) throw new HttpError(503, "The hosted voice service cannot be reached.");
  await answer.body?.cancel();
  if (!answer.ok) throw new HttpError(401, "Your Quillmoor session has ended. Sign in again.");
  return "accessToken";
}
