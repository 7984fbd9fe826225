import { describe, expect, it } from "vitest";
import { accountError } from "../../../src/settings/general/accountError";
import { chosenFolder, savedRoot } from "../../../src/settings/general/projectsRoot";
import { memberControls } from "../../../src/settings/team/teamRoles";

const owner = { userId: "u-owner", email: "o@x.example", role: "owner" };
const admin = { userId: "u-admin", email: "a@x.example", role: "admin" };
const member = { userId: "u-member", email: "m@x.example", role: "member" };

describe("team controls per role", () => {
  it.each([
    ["owner", owner, owner, false, null],
    ["owner", owner, admin, true, "Remove"],
    ["owner", owner, member, true, "Remove"],
    ["admin", admin, owner, false, null],
    ["admin", admin, admin, false, "Leave"],
    ["admin", admin, { ...admin, userId: "u-admin-2" }, true, "Remove"],
    ["admin", admin, member, true, "Remove"],
    ["member", member, owner, false, null],
    ["member", member, admin, false, null],
    ["member", member, member, false, "Leave"],
  ])("a %s sees on the line of %j: choice %s, button %s", (_role, self, line, roleChoice, button) => {
    expect(memberControls(line, self.role, self.userId)).toEqual({ roleChoice, button });
  });
});

describe("the account's error", () => {
  it.each([
    [[null, undefined, null, null], null],
    [[new Error("cancelled"), new Error(""), new Error("bad code"), new Error("later")], "bad code"],
    [[new Error("sign-in failed"), new Error("mail failed")], "sign-in failed"],
    [[null, null, null, new Error("sign-out failed")], "sign-out failed"],
  ])("of %j is %j", (failures, expected) => {
    expect(accountError(failures)).toBe(expected);
  });
});

describe("the projects folder", () => {
  it.each([
    ["/home/u/Quillmoor", "/home/u/Quillmoor", null],
    ["/data/projects", "/home/u/Quillmoor", "/data/projects"],
  ])("%s with default %s is saved as %j", (chosen, fallback, expected) => {
    expect(savedRoot(chosen, fallback)).toBe(expected);
  });

  it.each([
    [null, "  /data/p  ", "/data/p"],
    [null, "   ", null],
    ["/picked", "/typed", "/picked"],
  ])("picked %j, typed %j → %j", (picked, typed, expected) => {
    expect(chosenFolder(picked, typed)).toBe(expected);
  });
});
