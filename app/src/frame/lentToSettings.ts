// Lent to the settings as their screen loads (see lendPieces).
import { lendProfileForm, lendPublishedApps } from "../settings/screen/lentSections";
import { ProfileForm } from "./published/ProfileForm";
import { PublishedApps } from "./published/PublishedApps";

lendPublishedApps(PublishedApps);
lendProfileForm(ProfileForm);
