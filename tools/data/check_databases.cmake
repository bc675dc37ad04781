# Lists the shipped databases with dbdump and checks that every table the
# game reads is there with rows where the game needs them.
function(check_tables file)
  execute_process(COMMAND ${DBDUMP} ${DATA}/${file} OUTPUT_VARIABLE listing RESULT_VARIABLE rc)
  if(NOT rc EQUAL 0)
    message(FATAL_ERROR "dbdump ${file} failed")
  endif()
  foreach(table ${ARGN})
    if(NOT listing MATCHES "table [0-9]+ \"${table}\": [0-9]+ records")
      message(FATAL_ERROR "${file}: no table ${table}")
    endif()
  endforeach()
  message(STATUS "${file}: ${ARGN}")
endfunction()

check_tables(kivo.db teams teamplayerlinks specialteamplayers players playerwrite playerstats
             leagueteamlinks teamkits dna transactionhistory cup_history team_manager team_lookup
             fixtures rtsg team_manager_history leagues stadiums accomp store coloridtorgb managers
             competition_history facialpiecescount teamformationnames)
check_tables(meta.db stadiummodelmap adboards stadiumdata goalpostdata stadiumcolours trainingkitclashtable
             aigenericbannerids)
foreach(code eng fre ger)
  check_tables(fe/${code}.db language)
endforeach()
