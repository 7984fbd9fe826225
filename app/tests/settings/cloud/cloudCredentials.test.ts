import { beforeEach, describe, expect, test, vi } from "vitest";
import { cloudProviders, cloudProviderLabel } from "../../../src/settings/cloud/providers";
import { cloudCredentials, credentialsFromForm } from "../../../src/settings/cloudCredentials";
import { hostedClient } from "../../../src/settings/hosted/hostedAccount";
import { sessionFor, vault } from "../vault";

vi.mock("../../../src/shell/secretStore", async () => ({
  secretStore: (await import("../vault")).vault.store,
}));

const session = (signedIn: boolean) =>
  vi
    .spyOn(hostedClient.auth, "getSession")
    .mockResolvedValue({ data: { session: signedIn ? sessionFor("tok", 60) : null } } as never);

beforeEach(() => {
  vi.restoreAllMocks();
  vault.reset();
  session(false);
});

const fieldsOf = (id: string) => cloudProviders.find((provider) => provider.id === id)!.fields;

describe("stored credentials", () => {
  test.each<[string, string, unknown]>([
    ["an object", '{"url":"https://a.example","token":"t"}', { url: "https://a.example", token: "t" }],
    ["text that is not JSON", "{", null],
    ["a JSON text", '"token"', null],
    ["a JSON list", '["a"]', null],
    ["null", "null", null],
    ["members that are not texts are dropped", '{"apiKey":"k","domain":5}', { apiKey: "k" }],
  ])("%s", async (_case, stored, read) => {
    vault.reset({ "cloud.server": stored });
    expect(await cloudCredentials.get("server")).toEqual(read);
  });

  test("configured lists the providers with stored credentials, in table order", async () => {
    await cloudCredentials.set("server", { url: "u", token: "t" });
    await cloudCredentials.set("e2b", { apiKey: "k" });
    vault.values.set("cloud.other", "{}");
    expect(await cloudCredentials.configured()).toEqual(["e2b", "server"]);
    await cloudCredentials.remove("e2b");
    expect(await cloudCredentials.configured()).toEqual(["server"]);
  });

  test("forProvider: the session's token for the hosted cloud, stored credentials for a known one, else {}", async () => {
    vault.reset({
      "cloud.e2b": '{"apiKey":"k"}',
      "cloud.quillmoor": '{"accessToken":"stale"}',
      "cloud.x": "{}",
    });
    expect(await cloudCredentials.forProvider("quillmoor")).toEqual({});
    session(true);
    expect(await cloudCredentials.forProvider("quillmoor")).toEqual({ accessToken: "tok" });
    expect(await cloudCredentials.forProvider("e2b")).toEqual({ apiKey: "k" });
    expect(await cloudCredentials.forProvider("server")).toEqual({});
    expect(await cloudCredentials.forProvider("x")).toEqual({});
  });
});

describe("the provider forms", () => {
  test.each<[string, Record<string, string>, unknown]>([
    ["e2b", { apiKey: "  ", domain: "d" }, { missing: "E2B API key is needed." }],
    ["e2b", { apiKey: " e2b_k ", domain: " " }, { credentials: { apiKey: "e2b_k" } }],
    [
      "server",
      { url: "https://s.example:4747", token: "t" },
      { credentials: { url: "https://s.example:4747", token: "t" } },
    ],
    ["server", { url: "https://s.example:4747" }, { missing: "Agent token is needed." }],
  ])("%s with %j", (id, values, outcome) => {
    expect(credentialsFromForm(fieldsOf(id), values)).toEqual(outcome);
  });

  test.each([
    ["quillmoor", "Quillmoor cloud"],
    ["e2b", "E2B sandbox"],
    ["server", "Your own server"],
    ["mars", "mars"],
  ])("the label of %s", (id, label) => expect(cloudProviderLabel(id)).toBe(label));
});
