// The USD workspace's entry, loaded as a chunk of its own when the asset panel first opens it.
export { default } from "./usd-workspace/UsdWorkspace";
export type { UsdSelection, UsdWorkspaceProps } from "./usd-workspace/UsdWorkspace";
