// A small program that saves or reads the favourites the way the game does, so that a test can kill
// it in the middle of a save: "favorites_probe DIR save" loads the list and saves a new one of 900
// songs; "favorites_probe DIR load" prints the list it reads, one song a line.
#include <filesystem>
#include <iostream>
#include <string>

#include "core/AppConst.h"
#include "core/Loom.h"
#include "engine/Runtime.h"
#include "library/Home.h"

int main(int argc, char** argv) {
    if (argc != 3 || (std::string(argv[2]) != "save" && std::string(argv[2]) != "load")) {
        std::cerr << "usage: favorites_probe DIR save|load\n";
        return 2;
    }
    const std::filesystem::path dir = std::filesystem::absolute(argv[1]);
    engine::RuntimeOptions o;
    o.clock = std::make_unique<engine::FakeClock>(0.0);
    o.dataFolder = dir / "install";
    o.persistentDataPath = dir / "data";
    o.storageRoot = dir / "storage";
    std::filesystem::create_directories(o.persistentDataPath);
    std::filesystem::create_directories(o.storageRoot);
    engine::Runtime rt(std::move(o));
    AppConst::Reset();
    std::filesystem::create_directories(AppConst::CustomConfigPath());
    Loom::Initialize();
    Home::LoadFavorites();
    if (std::string(argv[2]) == "load") {
        for (const auto& favorite : Home::m_Favorites) std::cout << favorite << "\n";
        return 0;
    }
    Home::m_Favorites.clear();
    for (int i = 1; i <= 900; ++i)
        Home::m_Favorites.push_back("NetDTXFiles/package/new song " + std::to_string(i));
    Home::SaveFavorites();
    if (!Home::WaitForFavoritesSaves(30)) return 1;
    Loom::WaitForJobs(5);
    AppConst::Reset();
    return 0;
}
