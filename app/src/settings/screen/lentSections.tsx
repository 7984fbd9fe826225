// Sections drawn with the frame's pieces, which the settings never import: the frame lends them as
// the settings load. Until then the published apps say they are not available yet and the account section
// draws no profile form.
import { createElement, type ComponentType } from "react";
import { AccountSection } from "../general";

let publishedApps: ComponentType | null = null;
let profileForm: ComponentType | null = null;

export function lendPublishedApps(component: ComponentType): void {
  publishedApps = component;
}

export function lendProfileForm(component: ComponentType): void {
  profileForm = component;
}

export function PublishedAppsSection() {
  if (publishedApps) return createElement(publishedApps);
  return (
    <section className="flex flex-col gap-3">
      <h2 className="text-lg font-semibold">Published apps</h2>
      <p className="text-sm text-neutral-400">Published apps is not available yet.</p>
    </section>
  );
}

export function AccountWithProfileSection() {
  return <AccountSection profileForm={profileForm ? createElement(profileForm) : undefined} />;
}
