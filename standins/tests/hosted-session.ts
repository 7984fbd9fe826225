// A hosted session for a test: the e-mail code is read from the hosted stand-in's log.
import type { RunningHosted } from "../hosted/index.ts";
import type { Json } from "./helpers.ts";

export async function signInWithCode(hosted: RunningHosted, log: string[], email: string): Promise<Json> {
  const post = async (path: string, body: unknown) =>
    fetch(`${hosted.url}/auth/v1${path}`, {
      method: "POST",
      headers: { apikey: hosted.publishableKey, "content-type": "application/json;charset=UTF-8" },
      body: JSON.stringify(body),
    });
  await post("/otp", { email, create_user: true });
  const code = log
    .filter((line) => line.includes(email.toLowerCase()))
    .at(-1)!
    .match(/code (\d{6})/)![1];
  return (await post("/verify", { email, token: code, type: "email" })).json();
}
